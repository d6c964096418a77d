/*
 * Draws a folding section header whose styles, colours and distances come from a look, with one
 * factory function per kind of section. sizeHint() calls the look's width function, which calls
 * back into measure() on the header, while paintBody() lays out the same texts from left to right.
 * The two calculations are separate, so a changed distance has to be carried into both. The fold
 * state lives in the tween alone, which also drives the chevron's angle.
 */
#include "app/pages/sessions/desktop/components/session_section_header.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace SessionSectionHeaderLooks {

namespace {

KvTone readableTone(KvColor role, double contrast) {
    // The colour is worked out when the tone is resolved, from the tokens passed in then, so it is
    // not fixed when the look is built.
    return KvTone([role, contrast](const QWidget*, const KvTokens& t) { return t.readable(t.color(role), t.surface, contrast); });
}

} // namespace

SessionSectionHeaderLook infoSection() {
    return {.titleStyle = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}),
            .countStyle = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}),
            .chevronColor = readableTone(KvColor::inkSubtle, 3.0),
            .titleColor = kvReadable(KvColor::inkSubtle, KvColor::surface),
            .dotColor = kvReadable(KvColor::lineStrong, KvColor::surface),
            .chevronX = 8,
            .chevronSize = 16,
            .textX = 22,
            .gap = 6,
            .height = 30,
            .width = [](const SessionSectionHeader& h) {
                // 22 repeats textX. A title 60 wide asks for 22 + 60 + 4 = 86; a count 14 wide
                // adds 18 for the dot and gaps plus 14, making 118.
                double w = 22 + h.measure(h.title()) + 4;
                if (h.hasCount()) w += 18 + h.measure(h.countText(), true);
                return w;
            }};
}

SessionSectionHeaderLook keyMetrics() {
    // This look leaves dotColor at its default and its width has no room for a count, so it suits
    // headers that never call setCount().
    return {.titleStyle = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.4}),
            .chevronColor = KvTone(argb(0xFFFF4A3D)),
            .titleColor = kvReadable(KvColor::inkMuted, KvColor::surface),
            .textX = 28,
            .elideTitle = true,
            .rule = true,
            .ringRadius = 4,
            .height = 36,
            .width = [](const SessionSectionHeader& h) { return 28 + h.measure(h.title()) + 8; }};
}

SessionSectionHeaderLook teamAnalytics() {
    return {.titleStyle = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}),
            .chevronColor = readableTone(KvColor::inkMuted, 3.0),
            .titleColor = kvReadable(KvColor::inkMuted, KvColor::surface),
            .dotColor = kvReadable(KvColor::inkSubtle, KvColor::surface),
            .width = [](const SessionSectionHeader& h) {
                // Each text is rounded up by itself, as paintBody() does with wholePixels: 40.3,
                // 4.2 and 30.6 take 41 + 5 + 31 = 77, whereas rounding their sum would give 76.
                const auto w = [&h](const QString& s) { return std::ceil(h.measure(s)); };
                return 26 + w(h.title()) + 8 + w(QStringLiteral("·")) + 8 + w(h.countText()) + 8;
            }};
}

SessionSectionHeaderLook playerMetrics() {
    return {.titleStyle = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}),
            .chevronColor = readableTone(KvColor::inkMuted, 3.0),
            .titleColor = KvTone(KvColor::ink),
            .dotColor = kvReadable(KvColor::inkMuted, KvColor::surface),
            .wholePixels = false,
            .ringRadius = 4,
            .height = 28,
            .width = [](const SessionSectionHeader& h) {
                // The fractions are added unrounded here, matching wholePixels = false; sizeHint()
                // rounds the total up once. 18 + 8 equals the default textX of 26.
                return 18 + 8 + h.measure(h.title()) + 8 + h.measure(QStringLiteral("·")) + 8 + h.measure(h.countText()) + 6;
            }};
}

} // namespace SessionSectionHeaderLooks

SessionSectionHeader* infoSectionHeader(const QString& title, std::optional<int> count, QWidget* parent) {
    auto* header = new SessionSectionHeader(SessionSectionHeaderLooks::infoSection(), title, parent);
    header->setObjectName(QStringLiteral("collapsibleHeader:") + title);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A count of 0 is still shown, in the muted colour; only nullopt leaves out the dot and the
    // number.
    if (count) header->setCount(numToString(static_cast<long long>(*count)), *count > 0);
    return header;
}

SessionSectionHeader::SessionSectionHeader(SessionSectionHeaderLook look, QString title, QWidget* parent)
    : KvButtonBase(parent), look_(std::move(look)), title_(std::move(title)), turn_(new KvTween(this, 150)) {
    // Reads the member, because the title parameter has already been moved from.
    setAccessibleName(title_);
}

void SessionSectionHeader::setCount(const QString& text, bool aboveZero) {
    countText_ = text;
    aboveZero_ = aboveZero;
    // The preferred width depends on the count, so the layout has to ask again; update() alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

void SessionSectionHeader::setFolded(bool folded, bool animate) {
    turn_->setOn(folded);
    if (!animate) turn_->finish();
}

bool SessionSectionHeader::isFolded() const { return turn_->isOn(); }

// Positive angles turn clockwise in QPainter, so the minus sign swings the chevron from down to
// right; halfway it stands at -45.
double SessionSectionHeader::chevronAngle() const { return -90.0 * turn_->value(); }

double SessionSectionHeader::measure(const QString& text, bool count) const {
    // Falls back to the title style just as paintBody() does, so measured and painted counts
    // agree.
    const TextStyle& style = count && look_.countStyle ? *look_.countStyle : look_.titleStyle;
    return KvText::measure(style, text, KvText::kUnbounded, {.textScale = textScale()}).width();
}

QSize SessionSectionHeader::sizeHint() const { return QSize(int(std::ceil(look_.width ? look_.width(*this) : 0)), look_.height); }

void SessionSectionHeader::paintBody(QPainter& p, const KvTokens& t) {
    // The rule takes the bottom pixel, so a header 36 high centres its content in 35.
    const double h = look_.rule ? height() - 1 : height();
    const double half = look_.chevronSize / 2;
    p.save();
    // Moving the origin to the chevron's centre makes it turn on the spot. The save and restore
    // around it keep the texts unrotated.
    p.translate(look_.chevronX, h / 2.0);
    p.rotate(chevronAngle());
    paintKvIcon(p, QRectF(-half, -half, look_.chevronSize, look_.chevronSize), KvIcon::material(MaterialIcons::expandMore), look_.chevronSize,
                look_.chevronColor.resolve(this, t));
    p.restore();
    const KvText::Options o{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()};
    double x = look_.textX;
    const auto text = [&](const TextStyle& style, const QString& s, const QColor& c) {
        const double m = KvText::measure(style, s, KvText::kUnbounded, o).width();
        // One spare pixel is added to the measured width. From x = 26, a text of 40.3 takes 41 +
        // 1, and with a gap of 7 the next one starts at 75.
        const double w = (look_.wholePixels ? std::ceil(m) : m) + 1;
        KvText::draw(p, QRectF(x, 0, w, h), style.copyWith({.color = c}), s, o);
        x += w + look_.gap;
    };
    // The title may fill the row only when it stands alone; with a count, the dot and number have
    // to follow directly after it.
    if (look_.elideTitle && !countText_) {
        KvText::draw(p, QRectF(x, 0, width() - x, h), look_.titleStyle.copyWith({.color = look_.titleColor.resolve(this, t)}), title_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    } else {
        text(look_.titleStyle, title_, look_.titleColor.resolve(this, t));
    }
    if (countText_) {
        text(look_.titleStyle, QStringLiteral("·"), look_.dotColor.resolve(this, t));
        text(look_.countStyle.value_or(look_.titleStyle), *countText_, t.readable(t.color(countColor()), t.surface));
    }
    if (look_.rule) KvPaint::hline(p, 0, width(), height() - 1, t.line);
    // The ring is inset by one pixel, since anything painted outside the widget is clipped.
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), look_.ringRadius, t.accent);
}

} // namespace kv
