/*
 * Builds the small widgets and colour helpers that the analytics cards put together. Colours
 * travel as functions of the theme tokens and are resolved when painting or when a label is
 * recoloured, so one widget works in each theme. analyticsTint computes the opaque colour that a
 * light tint shows over its base, and icons and tinted boxes use that result as the background for
 * their contrast adjustment.
 */
#include "app/components/analytics/analytics_parts.h"

#include "app/components/analytics/metric_info_sheet.h"
#include "app/components/kv_icon_view.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace kv {

namespace AnalyticsText {
TextStyle barlow(double size, int weight, double letterSpacing) {
    TextStyle s = KvTheme::sans(size, weight);
    // Zero means "not given": the spacing that KvTheme::sans chose stays.
    if (letterSpacing != 0) s.letterSpacing = letterSpacing;
    return s;
}
TextStyle overline(double size) { return barlow(size, 700, 1.4); }
} // namespace AnalyticsText

KvLabel* analyticsSectionLabel(const QString& text, QWidget* parent, bool inRow) {
    auto* l = new KvLabel(text.toUpper(), AnalyticsText::overline(), KvColor::inkSubtle, parent);
    l->setReadableOn(KvColor::surface);
    if (!inRow) l->setContentsMargins(0, 0, 0, 8);
    return l;
}

AnalyticsColor analyticsColor(KvColor role) {
    // Captures the role, not a colour, so each call looks the token up in the tokens it is given.
    return [role](const KvTokens& t) { return t.color(role); };
}
AnalyticsColor analyticsColor(QColor fixed) {
    return [fixed](const KvTokens&) { return fixed; };
}

AnalyticsIcon::AnalyticsIcon(KvIcon icon, double size, AnalyticsColor color, KvColor base, double tint, QWidget* parent)
    : KvWidget(parent), icon_{icon, size}, color_(std::move(color)), base_(base), tint_(tint) {
    // Relies on icon_ being initialised already, since the size comes from it.
    setFixedSize(sizeHint());
}
QSize AnalyticsIcon::sizeHint() const { return icon_.side(); }
void AnalyticsIcon::paintBody(QPainter& p, const KvTokens& t) {
    const QColor c = color_(t);
    // The contrast is measured against the icon's own tint over the base, not the bare base. With
    // a tint of 0 both are the same.
    icon_.paint(p, QRectF(rect()), t.readable(c, analyticsTint(c, t.color(base_), tint_), 3.0));
}

ColorSquare::ColorSquare(KvColor role, int side, QWidget* parent) : KvWidget(parent), role_(role) { setFixedSize(side, side); }
void ColorSquare::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()), 2, tokens().color(role_));
}

QColor analyticsTint(const QColor& c, const QColor& s, double a) {
    // A linear mix per channel: at a = 0.08, a channel of 0 over one of 1 gives 0.92. The alpha of
    // both inputs is ignored and the result is opaque.
    return QColor::fromRgbF(float(s.redF() * (1 - a) + c.redF() * a), float(s.greenF() * (1 - a) + c.greenF() * a),
                            float(s.blueF() * (1 - a) + c.blueF() * a));
}

TintedBox::TintedBox(AnalyticsColor color, KvColor base, QWidget* parent) : KvWidget(parent), color_(std::move(color)), base_(base) {}
TintedBox::TintedBox(KvColor role, QWidget* parent) : TintedBox(analyticsColor(role), KvColor::surface, parent) {}

// Uses the default share of 0.08, which must stay equal to the fill opacity in paintEvent;
// otherwise labels are adjusted for a background that is not the one drawn.
QColor TintedBox::effectiveFill() const { return analyticsTint(color(), tokens().color(base_)); }

void TintedBox::readable(KvLabel* label, AnalyticsColor color, double opacity) {
    // Remembers the label for later theme changes and then recolours all registered labels at
    // once. Registering a label twice keeps both entries, and the later one wins.
    readable_.push_back({label, std::move(color), opacity});
    applyReadable();
}

void TintedBox::applyReadable() {
    const KvTokens& t = tokens();
    const QColor fill = effectiveFill();
    // Opacity is mixed into the fill first and the contrast adjusted afterwards, so a faded label
    // is still brought up to the required contrast. Labels deleted in the meantime have a null
    // pointer and are skipped.
    for (const Readable& r : readable_)
        if (r.label) r.label->setFixedColor(t.readable(analyticsTint(r.color(t), fill, r.opacity), fill));
}

// The labels hold resolved colours rather than roles, so they have to be worked out again for the
// new tokens.
void TintedBox::themeChanged() { applyReadable(); }

void TintedBox::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    applyReadable();
}

void TintedBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    // Fill and border are translucent and the base is not painted here, so the box must lie on a
    // surface of its base colour for effectiveFill to match.
    KvPaint::box(p, QRectF(rect()), 6, withOpacity(c, 0.08), withOpacity(c, 0.30));
}

NoticeStrip::NoticeStrip(const QString& text, QWidget* parent) : KvWidget(parent), text_(text) {
    setObjectName(QStringLiteral("noticeStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    // Tint 0, because the strip paints plain raised behind the icon.
    auto* icon = new AnalyticsIcon(KvIcon::material(AnalyticsGlyphs::info), 16, analyticsColor(KvColor::amber), KvColor::raised, 0, this);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* l = KvLabel::wrapping(text, AnalyticsText::barlow(12, 500), KvColor::inkMuted, this);
    l->setReadableOn(KvColor::raised);
    row->addWidget(l, 1);
}

void NoticeStrip::paintBody(QPainter& p, const KvTokens& t) {
    KvPaint::box(p, QRectF(rect()), 4, t.raised);
    // Drawn after the box so that the bar covers its left edge.
    p.fillRect(QRectF(0, 0, 2, height()), t.amber);
}

RaisedBox::RaisedBox(double radius, double inset, QWidget* parent) : KvWidget(parent), radius_(radius), inset_(inset) {}

void RaisedBox::paintBody(QPainter& p, const KvTokens& t) {
    KvPaint::box(p, QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_), radius_, t.raised, t.line);
}

KvIconButton* metricInfoButton(const QString& metricKey, double size, QWidget* parent) {
    auto* button = new KvIconButton(KvIcon::material(AnalyticsGlyphs::info), QStringLiteral("About this metric"), size, KvColor::inkSubtle, parent);
    button->setObjectName(QStringLiteral("info:") + metricKey);
    // With the button as context the connection ends with it, and the key is captured by value
    // because the reference does not outlive this call.
    QObject::connect(button, &KvButtonBase::tapped, button, [button, metricKey] { MetricInfoSheet::show(button, metricKey); });
    return button;
}

} // namespace kv
