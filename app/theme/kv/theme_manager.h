#pragma once

#include "app/models/theme_mode.h"
#include "app/theme/kv/kv_look.h"
#include "app/theme/kv/kv_theme.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

namespace kv {


// Holds the theme in effect for a widget tree (a window and everything opened over it) and
// blends the token sets over 200 ms when the theme changes. KvTokens::of and KvTheme::of find
// the nearest manager by walking up the widget's parents. The root's palette follows the tokens.
class ThemeManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;

    // Attaches to root (and becomes its child); the light and dark themes are KvTheme's; the look
    // is the application manager's (the Windows look when there is none).
    explicit ThemeManager(QWidget* root, ThemeMode mode = ThemeMode::system,
                          Brightness systemBrightness = Brightness::light);
    ~ThemeManager() override;

    static ThemeManager* of(const QWidget* widget);
    // The manager over the application's window (the last one made), or null.
    static ThemeManager* application();

    ThemeMode mode() const { return mode_; }
    void setMode(ThemeMode mode);
    // The desktop's light/dark preference, used while the mode is system.
    void setSystemBrightness(Brightness brightness);
    Brightness effectiveBrightness() const;

    // The theme in effect now (during a change, with the blended tokens).
    const KvThemeData& theme() const { return current_; }
    const KvTokens& tokens() const { return *current_.tokens; }
    // The theme the manager is heading to.
    const KvThemeData& targetTheme() const;

    // The desktop look in effect, its colours those of the theme in effect.
    const KvLook& look() const { return look_; }
    KvLook::Family lookFamily() const { return family_; }
    // Chooses the desktop look; the tree repaints (pages that build by the look rebuild themselves).
    void setLookFamily(KvLook::Family family);

    // Text scale the components apply on top of their sizes.
    TextScaler textScaler() const { return scaler_; }
    void setTextScaler(TextScaler scaler);

    QVariantAnimation* animation() const { return animation_; }
    bool isAnimating() const;

signals:
    // After every change of the theme in effect (every animation frame), of the look and of the text scale.
    void themeChanged();

private:
    void retarget();
    void applyProgress(double t);
    void repaintTree();
    // Plain Qt widgets of the tree take the tokens through the root's palette.
    void applyPalette();

    QPointer<QWidget> root_;
    // Made over a window (the program's root, later placed in the host's view): its theme is the
    // application's.
    bool appWide_ = false;
    quint64 serial_ = 0;
    ThemeMode mode_;
    Brightness system_;
    KvThemeData light_, dark_;
    KvThemeData current_;
    KvLook::Family family_ = KvLook::Family::windows;
    KvLook look_;
    KvTokens from_;
    Brightness target_;
    TextScaler scaler_;
    QVariantAnimation* animation_;
};

} // namespace kv
