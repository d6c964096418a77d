/*
 * Feeds a ThemeManager from three inputs: the chosen mode, the desktop's light/dark preference and
 * a text scale that depends on the root's size. Brightness is pushed when a source is attached and
 * again on its change signal. The scale is worked out anew from the stored system factor at
 * construction, on a new factor and when the root is resized.
 */
#include "app/root/app_theme.h"

#include "app/design_system/adaptive.h"
#include "app/theme/kv/theme_manager.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace kv {

AppThemeBinding::AppThemeBinding(QWidget* root) : QObject(root), root_(root), manager_(new ThemeManager(root)) {
    root->installEventFilter(this);
    applyTextScale();
}

void AppThemeBinding::setMode(ThemeMode mode) {
    manager_->setMode(mode);
}

Brightness AppThemeBinding::brightnessFor(std::optional<ColorScheme> preference) {
    return preference == ColorScheme::dark ? Brightness::dark : Brightness::light;
}

void AppThemeBinding::followDesktopScheme(ColorSchemeSource* source) {
    // Dropping the old connection first keeps a source that is attached twice from firing the
    // lambda twice.
    QObject::disconnect(schemeChanges_);
    scheme_ = source;
    if (!source) {
        manager_->setSystemBrightness(Brightness::light);
        return;
    }
    schemeChanges_ = connect(source, &ColorSchemeSource::changed, this, [this] {
        if (scheme_) manager_->setSystemBrightness(brightnessFor(scheme_->preference()));
    });
    manager_->setSystemBrightness(brightnessFor(source->preference()));
}

void AppThemeBinding::setSystemTextScale(double factor) {
    systemScale_ = factor;
    applyTextScale();
}

double AppThemeBinding::appliedTextScale() const { return manager_->textScaler().factor; }

void AppThemeBinding::applyTextScale() {
    if (!root_) return;
    const QSize size = root_->size();
    // The shorter side decides: at 1000x500 a factor of 2.0 is capped to 1.4, at 800x600 it passes
    // unchanged.
    const bool large = std::min(size.width(), size.height()) >= 600;
    const TextScaler system{systemScale_};
    const TextScaler next = large ? system : cappedTextScaler(system, 1.4);
    if (!(manager_->textScaler() == next)) manager_->setTextScaler(next);
}

bool AppThemeBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Resize) applyTextScale();
    return QObject::eventFilter(watched, event);
}

} // namespace kv
