/*
 * Lays out and paints the rows, side panels and section captions of the two desktop looks. Each
 * widget puts its child in a layout whose margins match what its paintEvent draws around it, so
 * the two must change together. Look colours are fetched while painting, not stored, and hover
 * rows pass them as targets to their colour animations. Panels and macOS rows end in
 * paintDecoration, while Windows rows draw a bordered box directly.
 */
#include "app/design_system/desktop_styling.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {
bool dark(const QWidget* c) { return KorvaneColors::isDarkMode(c); }
QColor whiteAt(double a) { return withOpacity(argb(0xFFFFFFFF), a); }
QColor blackAt(double a) { return withOpacity(argb(0xFF000000), a); }

// The new layout belongs to self and makes child its child widget. self must not have a layout
// yet, as Qt refuses a second one. A null child leaves just the empty margins.
QVBoxLayout* wrap(QWidget* self, QWidget* child, const QMargins& margins) {
    auto* l = new QVBoxLayout(self);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    if (child) l->addWidget(child);
    return l;
}
} // namespace

namespace DesktopStyling {
QColor pressedFill(const QWidget* c) { return dark(c) ? whiteAt(0.04) : blackAt(0.04); }
QColor accentColor(const QWidget* c) { return dark(c) ? argb(0xFF60CDFF) : argb(0xFF0078D4); }
QColor layerFill(const QWidget* c) { return dark(c) ? argb(0xFF2D2D2D) : argb(0xFFF3F3F3); }
BoxDecoration micaPanelDecoration(const QWidget* c, bool leftBorder, bool rightBorder) {
    BoxDecoration d;
    d.fill = layerFill(c);
    d.borderColor = KvLook::of(c).stroke;
    d.left = leftBorder;
    d.right = rightBorder;
    return d;
}
BoxDecoration translucentPanelDecoration(const QWidget* c) {
    BoxDecoration d;
    d.fill = KvLook::of(c).panelFill;
    return d;
}
} // namespace DesktopStyling

// With all set, the box is drawn with one border around it and the per-edge flags are ignored.
// Otherwise the fill comes first and the chosen edges go over it as straight strips, which do not
// follow a radius.
void paintDecoration(QPainter& p, const QRectF& r, const DesktopStyling::BoxDecoration& d) {
    if (d.all) {
        KvPaint::box(p, r, d.radius, d.fill, d.borderColor);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(d.fill);
    if (d.radius > 0) p.drawRoundedRect(r, d.radius, d.radius);
    else p.fillRect(r, d.fill);
    if (d.left) p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), d.borderColor);
    // The strip lies inside the rectangle: for a left of 0 and a width of 100 it covers 99 to 100.
    if (d.right) p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), d.borderColor);
    if (d.top) p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), d.borderColor);
    if (d.bottom) p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), d.borderColor);
    p.restore();
}

// fill_ takes its duration from windows_, which works because windows_ is declared before it in
// the class.
DesktopHoverItem::DesktopHoverItem(KvLook::Family family, QWidget* child, bool selected, double radius,
                                   const QMargins& insets, QWidget* parent)
    : KvPressWidget(parent), windows_(family == KvLook::Family::windows), selected_(selected), radius_(radius),
      fill_(new KvColorAnim(this, windows_ ? 83 : 100)) {
    if (windows_) border_ = new KvColorAnim(this, 83);
    trackHover(0);
    // The 4 and 1 pixel margins equal the inset in paintEvent, so the child stays within the
    // painted box; the caller's insets add to them.
    wrap(this, child, QMargins(4, 1, 4, 1) + insets);
}

void DesktopHoverItem::setSelected(bool selected) {
    selected_ = selected;
    update();
}

// The order sets the priority: selection hides pressed and hover, and pressed hides hover. A
// pressed macOS row keeps its hover or transparent fill.
QColor DesktopHoverItem::fillColor() const {
    const KvLook& look = KvLook::of(this);
    if (selected_) return look.selection;
    if (windows_ && isDown()) return DesktopStyling::pressedFill(this);
    if (hovered()) return look.hover;
    return Qt::transparent;
}

// Selection is not considered, so a selected Windows row still gains the stroke under the pointer.
QColor DesktopHoverItem::borderColor() const {
    return windows_ && hovered() ? KvLook::of(this).stroke : QColor(Qt::transparent);
}

void DesktopHoverItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(4, 1, -4, -1);
    // border_ exists only for the Windows family, so this test also chooses between the looks.
    if (border_) {
        KvPaint::box(p, r, radius_, fill_->value(fillColor()), border_->value(borderColor()));
        return;
    }
    DesktopStyling::BoxDecoration d;
    d.radius = radius_;
    d.fill = fill_->value(fillColor());
    paintDecoration(p, r, d);
}

WindowsHoverItem::WindowsHoverItem(QWidget* child, bool selected, double radius, std::optional<QMargins> insets,
                                   QWidget* parent)
    : DesktopHoverItem(KvLook::Family::windows, child, selected, radius, insets.value_or(QMargins()), parent) {}

MacOSHoverItem::MacOSHoverItem(QWidget* child, bool selected, std::optional<double> height, double radius,
                               std::optional<QMargins> insets, QWidget* parent)
    : DesktopHoverItem(KvLook::Family::macOS, child, selected, radius, insets.value_or(QMargins(8, 0, 8, 0)), parent) {
    // Adds back the 1 pixel margins above and below: a height of 36 makes the widget 38 high and
    // the painted box 36.
    if (height) setFixedHeight(int(*height) + 2);
}

WindowsMicaPanel::WindowsMicaPanel(QWidget* child, bool rightBorder, bool leftBorder, QWidget* parent)
    : KvWidget(parent), right_(rightBorder), left_(leftBorder) {
    // A bordered side keeps 1 pixel free, otherwise the child would cover the stroke.
    wrap(this, child, QMargins(leftBorder ? 1 : 0, 0, rightBorder ? 1 : 0, 0));
}

void WindowsMicaPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDecoration(p, rect(), DesktopStyling::micaPanelDecoration(this, left_, right_));
}

MacOSTranslucentPanel::MacOSTranslucentPanel(QWidget* child, bool, bool, QWidget* parent) : KvWidget(parent) {
    wrap(this, child, {});
}

void MacOSTranslucentPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDecoration(p, rect(), DesktopStyling::translucentPanelDecoration(this));
}

DesktopSectionHeader::DesktopSectionHeader(const QString& title, int topGap, QWidget* parent)
    : KvWidget(parent), title_(title), topGap_(topGap) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Adds the paddings used in paintEvent: 8 on each side, topGap_ above and 4 below. A caption 16
// high with a gap of 12 asks for 32.
QSize DesktopSectionHeader::sizeHint() const {
    const QSizeF s = KvText::measure(KvLook::of(this).caption, title_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(s.width()) + 16, int(s.height()) + topGap_ + 4);
}

void DesktopSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvText::draw(p, QRectF(rect()).adjusted(8, topGap_, -8, -4), KvLook::of(this).caption, title_,
                 {.ellipsis = true, .textScale = textScale()});
}

MacosMenuBarWrapper::MacosMenuBarWrapper(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    wrap(this, child, {});
}

// The handle comes out round: a 4 pixel groove plus 6 pixels of overhang above and below gives 16,
// equal to its width, and the radius is half of that. QColor::name() writes no alpha, so
// translucent colours become opaque.
QString DesktopStyling::sliderStyleSheet(const KvTokens& t, const QColor& fill) {
    return QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                          "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                          "QSlider::handle:horizontal { background: %2; width: 16px; margin: -6px 0; border-radius: 8px; }"
                          "QSlider::handle:horizontal:focus { border: 2px solid %3; }")
        .arg(t.raised2.name(), fill.name(), t.ink.name());
}

} // namespace kv
