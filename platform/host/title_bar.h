#pragma once

class QWidget;

namespace kv {

// Draws a window's title bar dark or light where the window system lets a program choose.
class TitleBarStyler {
public:
    virtual ~TitleBarStyler() = default;
    virtual void apply(QWidget* window, bool dark) = 0;
};

// On X11 sets the window's "_GTK_THEME_VARIANT" property, which window managers follow for their
// decorations; a no-op on other platforms (Wayland, offscreen).
class NativeTitleBarStyler : public TitleBarStyler {
public:
    void apply(QWidget* window, bool dark) override;
};

} // namespace kv
