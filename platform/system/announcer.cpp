#include "platform/system/announcer.h"

#include <QAccessible>
#include <QDebug>
#include <QGuiApplication>
#include <QObject>

namespace kv {

namespace {
Announcer* g_announcer = nullptr;
}

Announcer& Announcer::instance() {
    static DesktopAnnouncer desktop;
    return g_announcer ? *g_announcer : desktop;
}

void Announcer::setInstance(Announcer* announcer) { g_announcer = announcer; }

void DesktopAnnouncer::announce(const QString& message, TextDirection, Assertiveness assertiveness) {
    // Qt 6.4 has no announcement API; the closest the bridge carries is a name change or an alert
    // on the application object, which Orca reads for assertive messages.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || !QAccessible::isActive()) return;
    app->setProperty("kvAnnouncement", message);
    QAccessibleEvent event(app, assertiveness == Assertiveness::assertive ? QAccessible::Alert : QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace kv
