/*
 * Reads the desktop's light or dark preference over D-Bus: one blocking read at construction, then
 * updates through the change signal. Both paths unwrap the value to an unsigned number, map it
 * with fromPortalValue and keep the result in preference_. When no bus is expected or connected,
 * the constructor returns early and preference_ stays empty.
 */
#include "platform/host/color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace kv {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Only a bus that is already there: never let the bus library start one of its own.
bool sessionBusExpected() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) return true;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> unwrapUInt(QVariant v) {
    // The exact type check stops at the first plain value, and three passes are the limit. A
    // variant in a variant holding 1 takes two passes and gives 1.
    for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i) {
        v = v.value<QDBusVariant>().variant();
    }
    // A value that is not a number must give nothing, not the 0 that toUInt returns on failure.
    bool ok = false;
    uint value = v.toUInt(&ok);
    return ok ? std::optional<uint>(value) : std::nullopt;
}

} // namespace

std::optional<ColorScheme> PortalColorSchemeSource::fromPortalValue(uint value) {
    if (value == 1) return ColorScheme::dark;
    if (value == 2) return ColorScheme::light;
    return std::nullopt;
}

PortalColorSchemeSource::PortalColorSchemeSource(QObject* parent) : ColorSchemeSource(parent) {
    if (!sessionBusExpected()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearance << colorSchemeKey;
    // Holds the calling thread for at most 1000 ms. An error or timeout is not a ReplyMessage, so
    // the preference stays empty.
    QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto v = unwrapUInt(reply.arguments().first())) preference_ = fromPortalValue(*v);
    }
    // Subscribes even after a failed read, so a later signal can still supply a preference. SLOT
    // is matched as text at run time: a change to the slot's parameters must be repeated here.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalColorSchemeSource::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    // The subscription covers the whole interface, so changes of unrelated settings arrive here as
    // well.
    if (nameSpace != appearance || key != colorSchemeKey) return;
    auto v = unwrapUInt(value.variant());
    preference_ = v ? fromPortalValue(*v) : std::nullopt;
    emit changed();
}

} // namespace kv
