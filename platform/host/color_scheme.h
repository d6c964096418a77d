#pragma once

#include <QObject>
#include <optional>

class QDBusVariant;

namespace kv {

enum class ColorScheme { light, dark };

// The desktop's light/dark preference and its changes.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The preference, or nothing when the desktop states none (or cannot be asked).
    virtual std::optional<ColorScheme> preference() const = 0;
    ColorScheme colorScheme() const { return preference().value_or(ColorScheme::light); }

signals:
    void changed();
};

// The freedesktop portal's "org.freedesktop.appearance" "color-scheme" setting over the session
// bus, followed through its change signal. Without a session bus or portal: no preference.
class PortalColorSchemeSource : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorSchemeSource(QObject* parent = nullptr);
    std::optional<ColorScheme> preference() const override { return preference_; }

    // The portal's value: 1 prefers dark, 2 prefers light, anything else states nothing.
    static std::optional<ColorScheme> fromPortalValue(uint value);

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    std::optional<ColorScheme> preference_;
};

// A preference held in memory, for tests and for desktops without one.
class MemoryColorSchemeSource : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit MemoryColorSchemeSource(std::optional<ColorScheme> initial = std::nullopt, QObject* parent = nullptr)
        : ColorSchemeSource(parent), preference_(initial) {}
    std::optional<ColorScheme> preference() const override { return preference_; }
    void set(std::optional<ColorScheme> p) {
        preference_ = p;
        emit changed();
    }

private:
    std::optional<ColorScheme> preference_;
};

} // namespace kv
