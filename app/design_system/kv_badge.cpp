/*
 * Paints a static label whose fill, border and text colours all derive from one base colour: the
 * fixed colour if set, else the role, else the tone. The colour methods read the theme's tokens on
 * each call and nothing is cached, so a changed tone, role or colour needs just a repaint. Text
 * and icon also enter sizeHint(), so their setters ask the layout for new geometry as well.
 */
#include "app/design_system/kv_badge.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {
constexpr double kBadgeTint = 0.12;
constexpr double kBadgeIcon = 14;
constexpr double kBadgeIconGap = 4;
double badgePadding(KvBadgeSize size) { return size == KvBadgeSize::small ? 7 : 8; }
int badgeHeight(KvBadgeSize size) { return size == KvBadgeSize::small ? 20 : 22; }
} // namespace

KvBadge::KvBadge(QString text, KvBadgeTone tone, KvBadgeSize size, bool outline, QWidget* parent)
    : KvWidget(parent), text_(std::move(text)), tone_(tone), size_(size), outline_(outline) {
    setAccessibleName(text_);
    // Clicks and hover go to the widget beneath, so a badge lying on a clickable card does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KvBadge::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void KvBadge::setTone(KvBadgeTone tone) {
    tone_ = tone;
    update();
}

void KvBadge::setIcon(std::optional<KvIcon> icon) {
    icon_ = std::move(icon);
    updateGeometry();
    update();
}

void KvBadge::setRole(std::optional<KvColor> role) {
    role_ = role;
    update();
}

void KvBadge::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

QColor KvBadge::toneColor(const KvTokens& t, KvBadgeTone tone) {
    switch (tone) {
    case KvBadgeTone::neutral: return t.inkMuted;
    case KvBadgeTone::accent: return t.accent;
    case KvBadgeTone::success: return t.green;
    case KvBadgeTone::warning: return t.amber;
    case KvBadgeTone::danger: return t.red;
    case KvBadgeTone::info: return t.blue;
    case KvBadgeTone::violet: return t.violet;
    case KvBadgeTone::teal: return t.teal;
    }
    // Reached just for a value outside the enumeration. With no default case above, a compiler can
    // warn about a tone that lacks its colour.
    return t.inkMuted;
}

QColor KvBadge::baseColor() const {
    if (color_) return *color_;
    if (role_) return tokens().color(*role_);
    return toneColor(tokens(), tone_);
}

QColor KvBadge::fillColor() const {
    const KvTokens& t = tokens();
    if (!outline_) return baseColor();
    return mixColor(t.surface, baseColor(), kBadgeTint);
}

QColor KvBadge::borderColor() const {
    const KvTokens& t = tokens();
    // A filled badge has a border in its fill's colour, so no separate edge shows.
    if (!outline_) return baseColor();
    // The neutral outline is the strong line: a grey tint of the muted ink would read as disabled.
    if (!color_ && !role_ && tone_ == KvBadgeTone::neutral) return t.lineStrong;
    return mixColor(t.surface, baseColor(), 0.55);
}

QColor KvBadge::textColor() const {
    const KvTokens& t = tokens();
    if (!outline_) return t.onFill(baseColor());
    // The text lies on the tint and not on the bare surface, so the tint is the background it is
    // matched against.
    return t.readable(baseColor(), fillColor());
}

TextStyle KvBadge::style() const {
    if (size_ == KvBadgeSize::small) return KvTheme::sansStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.4});
    return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0});
}

QSize KvBadge::sizeHint() const {
    double w = KvText::measure(style(), text_, KvText::kUnbounded, {.textScale = textScale()}).width();
    if (icon_) w += kBadgeIcon + kBadgeIconGap;
    const int height = badgeHeight(size_);
    // At least as wide as high: a single figure sits in a square.
    return QSize(std::max(height, int(std::ceil(w + 2 * badgePadding(size_)))), height);
}

void KvBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel line on pixel centres, so it stays sharp and inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, 4, fillColor(), borderColor());
    const QColor ink = textColor();
    QRectF text(rect());
    if (icon_) {
        const double pad = badgePadding(size_);
        paintKvIcon(p, QRectF(pad, (height() - kBadgeIcon) / 2.0, kBadgeIcon, kBadgeIcon), *icon_, kBadgeIcon, ink);
        // In a regular badge the icon starts at 8 and the text area at 8 + 14 + 4 = 26. These are
        // the same amounts sizeHint() adds up, so a change to one needs the other.
        text.setLeft(pad + kBadgeIcon + kBadgeIconGap);
        text.setRight(width() - pad);
    }
    KvText::draw(p, text, style().copyWith({.color = ink}), text_,
                 {.alignment = Qt::AlignCenter, .maxLines = 1, .ellipsis = false, .textScale = textScale()});
}

} // namespace kv
