#pragma once

#include "app/models/theme_mode.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/host/color_scheme.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kv {

class ThemeManager;

// The root's theme: light and dark themes with the mode of the display preferences (the system
// mode follows the desktop's light/dark preference and its changes), and on windows whose
// shortest side is below 600 the text scale capped to 1.0 … 1.4.
class AppThemeBinding : public QObject {
    Q_OBJECT
public:
    explicit AppThemeBinding(QWidget* root);
    void setMode(ThemeMode mode);
    // The desktop's preference the system mode follows from now on (without a source: light).
    void followDesktopScheme(ColorSchemeSource* source);
    // The theme brightness of a desktop preference: dark for dark, light otherwise.
    static Brightness brightnessFor(std::optional<ColorScheme> preference);
    // The desktop's own text scale (1.0 unless the desktop says otherwise).
    void setSystemTextScale(double factor);
    double appliedTextScale() const;
    ThemeManager* manager() const { return manager_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTextScale();
    QPointer<QWidget> root_;
    ThemeManager* manager_;
    QPointer<ColorSchemeSource> scheme_;
    QMetaObject::Connection schemeChanges_;
    double systemScale_ = 1.0;
};

} // namespace kv
