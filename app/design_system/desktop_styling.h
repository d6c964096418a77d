#pragma once

#include "app/design_system/kv_tap_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QMargins>
#include <optional>

namespace kv {

// The Windows look of the desktop pages: fixed colours by the theme's brightness.
namespace WindowsStyling {
QColor getCardStroke(const QWidget* context);
QColor getCardSurface(const QWidget* context);
QColor getLayerBackground(const QWidget* context);
QColor getMicaBackground(const QWidget* context);
QColor getHoverBackground(const QWidget* context);
QColor getPressedBackground(const QWidget* context);
QColor getSelectionBackground(const QWidget* context);
QColor getSubtleFill(const QWidget* context);
QColor getSecondaryTextColor(const QWidget* context);
QColor getAccentColor(const QWidget* context);
// A horizontal slider's groove, filled part and round handle (ringed in ink when focused).
QString sliderStyleSheet(const KvTokens& tokens, const QColor& fill);
QColor getErrorColor(const QWidget* context);
TextStyle titleStyle(const QWidget* context);
TextStyle bodyStyle(const QWidget* context);
TextStyle captionStyle(const QWidget* context);
TextStyle navItemTextStyle(const QWidget* context);
TextStyle sectionHeaderStyle(const QWidget* context);

// A box decoration: fill and per-edge borders.
struct BoxDecoration {
    QColor fill = Qt::transparent;
    QColor borderColor = Qt::transparent;
    bool left = false, right = false, top = false, bottom = false, all = false;
    double radius = 0;
};
BoxDecoration panelDecoration(const QWidget* context, bool leftBorder, bool rightBorder);
} // namespace WindowsStyling

// The macOS look (development only).
namespace MacOSStyling {
QColor getSecondaryTextColor(const QWidget* context);
QColor getPanelBackground(const QWidget* context);
QColor getPanelBorderColor(const QWidget* context);
QColor getHoverColor(const QWidget* context);
QColor getSelectionColor(const QWidget* context);
TextStyle compactLabelStyle(const QWidget* context);
TextStyle sectionHeaderStyle(const QWidget* context);
TextStyle captionStyle(const KvThemeData& theme);
TextStyle labelStyle(const KvThemeData& theme);
WindowsStyling::BoxDecoration panelDecoration(const QWidget* context);
WindowsStyling::BoxDecoration hoverCardDecoration(const QWidget* context, bool hovered, bool selected, double radius);
} // namespace MacOSStyling

void paintDecoration(QPainter& painter, const QRectF& rect, const WindowsStyling::BoxDecoration& d);

// A list row of the Windows look: hover, press and selection fills, hover border (83 ms).
class WindowsHoverItem : public KvPressWidget {
    Q_OBJECT
public:
    WindowsHoverItem(QWidget* child, bool selected = false, double radius = 4,
                     std::optional<QMargins> insets = {}, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isPressed() const { return isDown(); }
    QColor fillColor() const;   // the target fill for the current state
    QColor borderColor() const; // transparent when none

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool selected_;
    double radius_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

class MacOSHoverItem : public KvTapWidget {
    Q_OBJECT
public:
    MacOSHoverItem(QWidget* child, bool selected = false, std::optional<double> height = {},
                   double radius = 6, std::optional<QMargins> insets = {}, QWidget* parent = nullptr);
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool selected_;
    double radius_;
    KvColorAnim* fill_;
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

class WindowsSectionHeader : public KvWidget {
    Q_OBJECT
public:
    explicit WindowsSectionHeader(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
};

class MacOSSectionHeader : public KvWidget {
    Q_OBJECT
public:
    explicit MacOSSectionHeader(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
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
