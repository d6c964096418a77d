/*
 * Keeps one theme state per widget tree and moves it between light and dark in animated steps. A
 * change of mode or system brightness picks a target, and each animation frame then rebuilds the
 * current theme, look and palette before announcing it. Widgets find their manager through a
 * registry shared by all managers, keyed by root widget.
 */
#include "app/theme/kv/theme_manager.h"

#include <QApplication>
#include <QHash>
#include <QVariantAnimation>
#include <QWidget>

namespace kv {

namespace {
QHash<const QWidget*, ThemeManager*>& registry() {
    static QHash<const QWidget*, ThemeManager*> r;
    return r;
}
} // namespace

ThemeManager::ThemeManager(QWidget* root, ThemeMode mode, Brightness systemBrightness)
    : QObject(root), root_(root), mode_(mode), system_(systemBrightness), light_(KvTheme::light()),
      dark_(KvTheme::dark()), animation_(new QVariantAnimation(this)) {
    // The order matters: targetTheme() reads target_, and the look needs both the family and the
    // current theme. The application manager is looked up before this one is registered, so it
    // cannot find itself.
    target_ = effectiveBrightness();
    current_ = targetTheme();
    // A new tree takes the application's look.
    if (const ThemeManager* app = application()) family_ = app->family_;
    look_ = KvLook::forFamily(family_, current_);
    from_ = *current_.tokens;
    animation_->setDuration(kAnimationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyProgress(v.toDouble()); });
    static quint64 made = 0;
    serial_ = ++made;
    registry().insert(root, this);
    // Decided once, here: placing the root inside another widget later does not change it.
    appWide_ = root && root->isWindow() && qobject_cast<QApplication*>(QCoreApplication::instance());
    applyPalette();
}

ThemeManager::~ThemeManager() {
    auto& r = registry();
    // Searches by value because root_ may already be null while the root is deleting its children.
    // It also spares an entry that a later manager of the same root has taken over.
    for (auto it = r.begin(); it != r.end();) it = it.value() == this ? r.erase(it) : std::next(it);
}

ThemeManager* ThemeManager::of(const QWidget* widget) {
    const auto& r = registry();
    if (r.isEmpty()) return nullptr;
    // parentWidget() crosses window borders, so a dialog finds the manager of the window that owns
    // it.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        auto it = r.constFind(w);
        if (it != r.constEnd()) return it.value();
    }
    return nullptr;
}

ThemeManager* ThemeManager::application() {
    const auto& r = registry();
    ThemeManager* found = nullptr;
    // The hash has no useful order; the highest serial marks the newest manager.
    for (auto it = r.constBegin(); it != r.constEnd(); ++it)
        if (it.value()->appWide_ && (!found || it.value()->serial_ > found->serial_)) found = it.value();
    return found;
}

Brightness ThemeManager::effectiveBrightness() const {
    switch (mode_) {
    case ThemeMode::light: return Brightness::light;
    case ThemeMode::dark: return Brightness::dark;
    case ThemeMode::system: break;
    }
    return system_;
}

const KvThemeData& ThemeManager::targetTheme() const { return target_ == Brightness::dark ? dark_ : light_; }

void ThemeManager::setMode(ThemeMode mode) {
    mode_ = mode;
    retarget();
}

void ThemeManager::setSystemBrightness(Brightness brightness) {
    system_ = brightness;
    retarget();
}

void ThemeManager::setLookFamily(KvLook::Family family) {
    if (family == family_) return;
    family_ = family;
    look_ = KvLook::forFamily(family_, current_);
    repaintTree();
    emit themeChanged();
}

void ThemeManager::setTextScaler(TextScaler scaler) {
    if (scaler == scaler_) return;
    scaler_ = scaler;
    repaintTree();
    emit themeChanged();
}

bool ThemeManager::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

void ThemeManager::retarget() {
    const Brightness next = effectiveBrightness();
    // Switching from light to system on a light desktop ends here, and a blend already heading to
    // this target runs on undisturbed.
    if (next == target_) return;
    target_ = next;
    // Start from what is on screen now, so a change during a change does not jump.
    from_ = *current_.tokens;
    animation_->stop();
    animation_->setCurrentTime(0);
    animation_->start();
}

// Frames below 1 blend from from_; the last one takes the prepared theme itself, so no rounding
// remains. Brightness flips at t = 0.5, which is 100 ms into the 200. The signal comes last, so
// listeners read a theme, look and palette that agree.
void ThemeManager::applyProgress(double t) {
    const KvThemeData& target = targetTheme();
    if (t >= 1.0) {
        current_ = target;
    } else {
        current_ = KvTheme::build(from_.lerp(*target.tokens, t));
    }
    look_ = KvLook::forFamily(family_, current_);
    applyPalette();
    repaintTree();
    emit themeChanged();
}

void ThemeManager::applyPalette() {
    if (!root_) return;
    const QPalette palette = kvPalette(*current_.tokens);
    root_->setPalette(palette);
    // Menus, context menus and dialogs are windows of their own and take the application's
    // palette, not the window's: the theme of a window is the application's too, also once
    // that window has been placed inside another.
    if (appWide_) QApplication::setPalette(palette);
}

void ThemeManager::repaintTree() {
    if (!root_) return;
    root_->update();
    for (QWidget* w : root_->findChildren<QWidget*>()) w->update();
}

} // namespace kv
