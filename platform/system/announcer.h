#pragma once

#include <QList>
#include <QString>

namespace kv {

enum class TextDirection { ltr, rtl };
enum class Assertiveness { polite, assertive };

// Sends announcements to the platform's screen reader.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& message, TextDirection direction, Assertiveness assertiveness) = 0;

    // The process-wide announcer (the desktop one unless a test installed another).
    static Announcer& instance();
    // Installs an announcer (not owned; nullptr restores the desktop one).
    static void setInstance(Announcer* announcer);
};

// Linux: an alert event through Qt's accessibility bridge (AT-SPI) when a screen reader is on.
class DesktopAnnouncer : public Announcer {
public:
    void announce(const QString& message, TextDirection direction, Assertiveness assertiveness) override;
};

class RecordingAnnouncer : public Announcer {
public:
    struct Entry {
        QString message;
        TextDirection direction;
        Assertiveness assertiveness;
        bool operator==(const Entry&) const = default;
    };
    void announce(const QString& message, TextDirection direction, Assertiveness assertiveness) override {
        entries << Entry{message, direction, assertiveness};
    }
    QList<Entry> entries;
};

} // namespace kv
