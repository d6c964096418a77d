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
QColor onSurface(const QWidget* c) { return KvTheme::of(c).colorScheme.onSurface; }

QVBoxLayout* wrap(QWidget* self, QWidget* child, const QMargins& margins) {
    auto* l = new QVBoxLayout(self);
    l->setContentsMargins(margins);
    l->setSpacing(0);
    if (child) l->addWidget(child);
    return l;
}
} // namespace

namespace WindowsStyling {
QColor getCardStroke(const QWidget* c) { return dark(c) ? argb(0xFF3D3D3D) : argb(0xFFE5E5E5); }
QColor getCardSurface(const QWidget* c) { return dark(c) ? argb(0xFF2B2B2B) : argb(0xFFFFFFFF); }
QColor getLayerBackground(const QWidget* c) { return dark(c) ? argb(0xFF2D2D2D) : argb(0xFFF3F3F3); }
QColor getMicaBackground(const QWidget* c) { return withOpacity(dark(c) ? argb(0xFF202020) : argb(0xFFF3F3F3), 0.8); }
QColor getHoverBackground(const QWidget* c) { return dark(c) ? whiteAt(0.08) : blackAt(0.04); }
QColor getPressedBackground(const QWidget* c) { return dark(c) ? whiteAt(0.04) : blackAt(0.04); }
QColor getSelectionBackground(const QWidget* c) { return dark(c) ? whiteAt(0.12) : blackAt(0.08); }
QColor getSubtleFill(const QWidget* c) { return dark(c) ? whiteAt(0.0605) : blackAt(0.0373); }
QColor getSecondaryTextColor(const QWidget* c) { return dark(c) ? whiteAt(0.7) : blackAt(0.6); }
QColor getAccentColor(const QWidget* c) { return dark(c) ? argb(0xFF60CDFF) : argb(0xFF0078D4); }
QColor getErrorColor(const QWidget* c) { return dark(c) ? argb(0xFFFF99A4) : argb(0xFFC42B1C); }
TextStyle titleStyle(const QWidget* c) { return {.fontSize = 20, .fontWeight = 600, .color = onSurface(c)}; }
TextStyle bodyStyle(const QWidget* c) { return {.fontSize = 14, .fontWeight = 400, .color = onSurface(c)}; }
TextStyle captionStyle(const QWidget* c) { return {.fontSize = 12, .fontWeight = 400, .color = getSecondaryTextColor(c)}; }
TextStyle navItemTextStyle(const QWidget* c) { return {.fontSize = 14, .fontWeight = 400, .color = getSecondaryTextColor(c)}; }
TextStyle sectionHeaderStyle(const QWidget* c) {
    return {.fontSize = 12, .fontWeight = 600, .color = getSecondaryTextColor(c), .letterSpacing = 0.02};
}
BoxDecoration panelDecoration(const QWidget* c, bool leftBorder, bool rightBorder) {
    BoxDecoration d;
    d.fill = getLayerBackground(c);
    d.borderColor = getCardStroke(c);
    d.left = leftBorder;
    d.right = rightBorder;
    return d;
}
} // namespace WindowsStyling

namespace MacOSStyling {
QColor getSecondaryTextColor(const QWidget* c) { return KvTokens::of(c).inkMuted; }
QColor getPanelBackground(const QWidget* c) { return KvTokens::of(c).surface; }
QColor getPanelBorderColor(const QWidget* c) { return dark(c) ? whiteAt(0.1) : blackAt(0.1); }
QColor getHoverColor(const QWidget* c) { return dark(c) ? whiteAt(0.05) : blackAt(0.03); }
QColor getSelectionColor(const QWidget* c) { return dark(c) ? whiteAt(0.1) : KvTokens::of(c).raised2; }
TextStyle compactLabelStyle(const QWidget* c) { return {.fontSize = 11, .fontWeight = 500, .color = getSecondaryTextColor(c)}; }
TextStyle sectionHeaderStyle(const QWidget* c) {
    return {.fontSize = 11, .fontWeight = 600, .color = getSecondaryTextColor(c), .letterSpacing = 0.5};
}
TextStyle captionStyle(const KvThemeData& theme) {
    return theme.textTheme.bodySmall.copyWith({.color = theme.colorScheme.onSurfaceVariant.value_or(theme.colorScheme.onSurface)});
}
TextStyle labelStyle(const KvThemeData& theme) {
    return theme.textTheme.labelMedium.copyWith(
        {.fontWeight = 500, .color = theme.colorScheme.onSurfaceVariant.value_or(theme.colorScheme.onSurface)});
}
WindowsStyling::BoxDecoration panelDecoration(const QWidget* c) {
    WindowsStyling::BoxDecoration d;
    d.fill = getPanelBackground(c);
    return d;
}
WindowsStyling::BoxDecoration hoverCardDecoration(const QWidget* c, bool hovered, bool selected, double radius) {
    WindowsStyling::BoxDecoration d;
    d.radius = radius;
    d.fill = selected ? getSelectionColor(c) : hovered ? getHoverColor(c) : QColor(Qt::transparent);
    return d;
}
} // namespace MacOSStyling

void paintDecoration(QPainter& p, const QRectF& r, const WindowsStyling::BoxDecoration& d) {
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
    if (d.right) p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), d.borderColor);
    if (d.top) p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), d.borderColor);
    if (d.bottom) p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), d.borderColor);
    p.restore();
}

WindowsHoverItem::WindowsHoverItem(QWidget* child, bool selected, double radius,
                                   std::optional<QMargins> insets, QWidget* parent)
    : KvPressWidget(parent), selected_(selected), radius_(radius), fill_(new KvColorAnim(this, 83)),
      border_(new KvColorAnim(this, 83)) {
    trackHover(0);
    wrap(this, child, QMargins(4, 1, 4, 1) + insets.value_or(QMargins()));
}

void WindowsHoverItem::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QColor WindowsHoverItem::fillColor() const {
    if (selected_) return WindowsStyling::getSelectionBackground(this);
    if (isDown()) return WindowsStyling::getPressedBackground(this);
    if (hovered()) return WindowsStyling::getHoverBackground(this);
    return Qt::transparent;
}

QColor WindowsHoverItem::borderColor() const { return hovered() ? WindowsStyling::getCardStroke(this) : QColor(Qt::transparent); }

void WindowsHoverItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r = QRectF(rect()).adjusted(4, 1, -4, -1);
    KvPaint::box(p, r, radius_, fill_->value(fillColor()), border_->value(borderColor()));
}

MacOSHoverItem::MacOSHoverItem(QWidget* child, bool selected, std::optional<double> height,
                               double radius, std::optional<QMargins> insets, QWidget* parent)
    : KvTapWidget(parent), selected_(selected), radius_(radius), fill_(new KvColorAnim(this, 100)) {
    trackHover(0);
    wrap(this, child, QMargins(4, 1, 4, 1) + insets.value_or(QMargins(8, 0, 8, 0)));
    if (height) setFixedHeight(int(*height) + 2);
}

void MacOSHoverItem::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void MacOSHoverItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    auto d = MacOSStyling::hoverCardDecoration(this, hovered(), selected_, radius_);
    d.fill = fill_->value(d.fill);
    paintDecoration(p, QRectF(rect()).adjusted(4, 1, -4, -1), d);
}

WindowsMicaPanel::WindowsMicaPanel(QWidget* child, bool rightBorder, bool leftBorder, QWidget* parent)
    : KvWidget(parent), right_(rightBorder), left_(leftBorder) {
    wrap(this, child, QMargins(leftBorder ? 1 : 0, 0, rightBorder ? 1 : 0, 0));
}

void WindowsMicaPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDecoration(p, rect(), WindowsStyling::panelDecoration(this, left_, right_));
}

MacOSTranslucentPanel::MacOSTranslucentPanel(QWidget* child, bool, bool, QWidget* parent) : KvWidget(parent) {
    wrap(this, child, {});
}

void MacOSTranslucentPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDecoration(p, rect(), MacOSStyling::panelDecoration(this));
}

WindowsSectionHeader::WindowsSectionHeader(const QString& title, QWidget* parent) : KvWidget(parent), title_(title) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize WindowsSectionHeader::sizeHint() const {
    const QSizeF s = KvText::measure(WindowsStyling::sectionHeaderStyle(this), title_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(s.width()) + 16, int(s.height()) + 16);
}

void WindowsSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvText::draw(p, QRectF(rect()).adjusted(8, 12, -8, -4), WindowsStyling::sectionHeaderStyle(this), title_,
                 {.ellipsis = true, .textScale = textScale()});
}

MacOSSectionHeader::MacOSSectionHeader(const QString& title, QWidget* parent) : KvWidget(parent), title_(title) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MacOSSectionHeader::sizeHint() const {
    const QSizeF s = KvText::measure(MacOSStyling::sectionHeaderStyle(this), title_, KvText::kUnbounded, {.textScale = textScale()});
    return QSize(int(s.width()) + 16, int(s.height()) + 12);
}

void MacOSSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvText::draw(p, QRectF(rect()).adjusted(8, 8, -8, -4), MacOSStyling::sectionHeaderStyle(this), title_,
                 {.ellipsis = true, .textScale = textScale()});
}

MacosMenuBarWrapper::MacosMenuBarWrapper(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    wrap(this, child, {});
}

QString WindowsStyling::sliderStyleSheet(const KvTokens& t, const QColor& fill) {
    return QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                          "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                          "QSlider::handle:horizontal { background: %2; width: 16px; margin: -6px 0; border-radius: 8px; }"
                          "QSlider::handle:horizontal:focus { border: 2px solid %3; }")
        .arg(t.raised2.name(), fill.name(), t.ink.name());
}

} // namespace kv
