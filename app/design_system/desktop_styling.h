#pragma once

#include "app/design_system/kv_tap_widget.h"
#include "app/theme/kv/kv_look.h"
#include "app/theme/kv/kv_theme.h"

#include <QMargins>
#include <optional>

namespace kv {

// The desktop pages' styling. What the two looks differ in (stroke, hover, selection, panel fill,
// captions) is the look's tokens (KvLook::of); these are the fixed colours of the Windows
// controls and the decorations built from the look.
namespace DesktopStyling {
// The pressed fill of a Windows row, the accent colour, the side panel's layer fill.
QColor pressedFill(const QWidget* context);
QColor accentColor(const QWidget* context);
QColor layerFill(const QWidget* context);
// A horizontal slider's groove, filled part and round handle (ringed in ink when focused).
QString sliderStyleSheet(const KvTokens& tokens, const QColor& fill);

// A box decoration: fill and per-edge borders.
struct BoxDecoration {
    QColor fill = Qt::transparent;
    QColor borderColor = Qt::transparent;
    bool left = false, right = false, top = false, bottom = false, all = false;
    double radius = 0;
};
// The Mica side panel: the layer fill, a stroke on the chosen edges.
BoxDecoration micaPanelDecoration(const QWidget* context, bool leftBorder, bool rightBorder);
// The translucent panel: the look's panel fill, no border.
BoxDecoration translucentPanelDecoration(const QWidget* context);
} // namespace DesktopStyling

void paintDecoration(QPainter& painter, const QRectF& rect, const DesktopStyling::BoxDecoration& d);

// A hoverable list row or card: the look's selection and hover fills, fading in; the Windows
// row adds a pressed fill and a hover border (83 ms), the macOS card fades its fill alone (100 ms).
class DesktopHoverItem : public KvPressWidget {
    Q_OBJECT
public:
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isPressed() const { return isDown(); }
    QColor fillColor() const;   // the target fill for the current state
    QColor borderColor() const; // transparent when none

protected:
    DesktopHoverItem(KvLook::Family family, QWidget* child, bool selected, double radius, const QMargins& insets,
                     QWidget* parent);
    void paintEvent(QPaintEvent*) override;

private:
    bool windows_;
    bool selected_;
    double radius_;
    KvColorAnim* fill_;
    KvColorAnim* border_ = nullptr;
};

// A list row of the Windows look.
class WindowsHoverItem : public DesktopHoverItem {
    Q_OBJECT
public:
    WindowsHoverItem(QWidget* child, bool selected = false, double radius = 4,
                     std::optional<QMargins> insets = {}, QWidget* parent = nullptr);
};

class MacOSHoverItem : public DesktopHoverItem {
    Q_OBJECT
public:
    MacOSHoverItem(QWidget* child, bool selected = false, std::optional<double> height = {},
                   double radius = 6, std::optional<QMargins> insets = {}, QWidget* parent = nullptr);
};

// The child on the Windows side-panel decoration.
class WindowsMicaPanel : public KvWidget {
    Q_OBJECT
public:
    WindowsMicaPanel(QWidget* child, bool rightBorder = false, bool leftBorder = false, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool right_, left_;
};

// The child on the macOS panel (its fill is opaque, so the backdrop blur shows nothing).
class MacOSTranslucentPanel : public KvWidget {
    Q_OBJECT
public:
    MacOSTranslucentPanel(QWidget* child, bool rightBorder = false, bool leftBorder = false, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A section caption in the look's caption style, with a page's top gap above it.
class DesktopSectionHeader : public KvWidget {
    Q_OBJECT
public:
    DesktopSectionHeader(const QString& title, int topGap, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    int topGap_;
};

class WindowsSectionHeader : public DesktopSectionHeader {
    Q_OBJECT
public:
    explicit WindowsSectionHeader(const QString& title, QWidget* parent = nullptr)
        : DesktopSectionHeader(title, 12, parent) {}
};

class MacOSSectionHeader : public DesktopSectionHeader {
    Q_OBJECT
public:
    explicit MacOSSectionHeader(const QString& title, QWidget* parent = nullptr)
        : DesktopSectionHeader(title, 8, parent) {}
};

// The root wrapper: shows its child filling the window.
class MacosMenuBarWrapper : public QWidget {
    Q_OBJECT
public:
    explicit MacosMenuBarWrapper(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    QWidget* child_;
};

} // namespace kv
