/*
 * Opens the Bluetooth page of the first desktop settings program that can be started, behind a
 * replaceable process-wide instance.
 */
#include "platform/system/app_settings_opener.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace kv {

namespace {
// Not owned: an installed opener must outlive its use or be reset with nullptr first.
AppSettingsOpener* g_settingsOpener = nullptr;
}

AppSettingsOpener& AppSettingsOpener::instance() {
    static DesktopAppSettingsOpener desktop;
    return g_settingsOpener ? *g_settingsOpener : desktop;
}

void AppSettingsOpener::setInstance(AppSettingsOpener* opener) { g_settingsOpener = opener; }

bool DesktopAppSettingsOpener::open() {
    struct Program {
        const char* name;
        const char* page;
    };
    static const Program programs[] = {{"gnome-control-center", "bluetooth"}, {"systemsettings", "kcm_bluetooth"}};
    for (const Program& p : programs) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(p.name));
        if (path.isEmpty()) continue;
        // A program that is installed but fails to start does not end the search; the next entry
        // is tried.
        if (QProcess::startDetached(path, {QString::fromLatin1(p.page)})) return true;
    }
    qCDebug(kvApp).noquote() << "[AppSettingsOpener] no settings program found";
    return false;
}

} // namespace kv
