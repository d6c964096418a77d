#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Opens the desktop's settings page where this program's Bluetooth access is decided.
class AppSettingsOpener {
public:
    virtual ~AppSettingsOpener() = default;
    // True when a settings program was started.
    virtual bool open() = 0;

    // The process-wide opener (the desktop one unless a test installed another).
    static AppSettingsOpener& instance();
    // Installs an opener (not owned; nullptr restores the desktop one).
    static void setInstance(AppSettingsOpener* opener);
};

// Starts the first settings program of a fixed list that exists (GNOME, then KDE) on its
// Bluetooth page; nothing of the command comes from input.
class DesktopAppSettingsOpener : public AppSettingsOpener {
public:
    bool open() override;
};

// Counts the requests; answers with the configured result.
class RecordingAppSettingsOpener : public AppSettingsOpener {
public:
    bool open() override {
        ++opened;
        return result;
    }
    int opened = 0;
    bool result = true;
};

} // namespace kv
