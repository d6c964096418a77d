#pragma once

#include "app/models/theme_mode.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kv {

class ThemeManager;

// The root's theme: light and dark themes with the mode of the display preferences, and on
// windows whose shortest side is below 600 the text scale capped to 1.0 … 1.4.
class AppThemeBinding : public QObject {
    Q_OBJECT
public:
    explicit AppThemeBinding(QWidget* root);
    void setMode(ThemeMode mode);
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
    double systemScale_ = 1.0;
};

} // namespace kv
