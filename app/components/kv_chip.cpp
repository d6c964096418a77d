/*
 * Draws a fixed-size label chip whose look follows from two values set at construction, the tone
 * and the filled flag. The three colour getters turn them into theme colours and are called again
 * at each paint, so the chip stores no colour. Measuring and painting use the same text style,
 * upper-cased label and text scale, which keeps the size hint in step with the drawn text.
 */
#include "app/components/kv_chip.h"

#include "app/components/kv_chip.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {
TextStyle chipToneLabelStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.8, .height = 1.0}); }
} // namespace

// KvChip

KvChip::KvChip(const QString& label, KvChipTone tone, bool filled, QWidget* parent)
    : KvWidget(parent), label_(label), tone_(tone), filled_(filled) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor KvChip::textColor() const {
    const KvTokens& t = tokens();
    QColor tone;
    switch (tone_) {
    case KvChipTone::defaultTone: tone = t.inkMuted; break;
    case KvChipTone::accent: tone = t.accent; break;
    case KvChipTone::red: tone = t.red; break;
    case KvChipTone::amber: tone = t.amber; break;
    case KvChipTone::green: tone = t.green; break;
    }
    // On a filled chip the tone itself is the background, so the text takes the colour onFill()
    // gives for that tone.
    return filled_ ? t.onFill(tone) : tone;
}

QColor KvChip::fillColor() const {
    const KvTokens& t = tokens();
    switch (tone_) {
    case KvChipTone::defaultTone: return filled_ ? t.inkMuted : QColor(Qt::transparent);
    case KvChipTone::accent: return filled_ ? t.accent : withOpacity(t.accent, 0.1);
    case KvChipTone::red: return filled_ ? t.red : withOpacity(t.red, 0.1);
    case KvChipTone::amber: return filled_ ? t.amber : withOpacity(t.amber, 0.1);
    case KvChipTone::green: return filled_ ? t.green : withOpacity(t.green, 0.1);
    }
    return Qt::transparent;
}

QColor KvChip::borderColor() const {
    const KvTokens& t = tokens();
    switch (tone_) {
    // A filled chip's border equals its fill and does not stand out; otherwise it is stronger than
    // the fill, for accent 0.45 against 0.1.
    case KvChipTone::defaultTone: return filled_ ? t.inkMuted : t.lineStrong;
    case KvChipTone::accent: return filled_ ? t.accent : withOpacity(t.accent, 0.45);
    case KvChipTone::red: return filled_ ? t.red : withOpacity(t.red, 0.35);
    case KvChipTone::amber: return filled_ ? t.amber : withOpacity(t.amber, 0.35);
    case KvChipTone::green: return filled_ ? t.green : withOpacity(t.green, 0.35);
    }
    return Qt::transparent;
}

QSize KvChip::sizeHint() const {
    const QSizeF s = KvText::measure(chipToneLabelStyle(), shownLabel(), KvText::kUnbounded, {.textScale = textScale()});
    // The padding is 8 left and right and 4 above and below. Rounding up keeps fractions from
    // clipping the text: 31.2 by 10 gives 48 by 18.
    return QSize(int(std::ceil(s.width() + 16)), int(std::ceil(s.height() + 8)));
}

void KvChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KvPaint::box(p, rect(), 8, fillColor(), borderColor());
    KvText::draw(p, rect(), chipToneLabelStyle().copyWith({.color = textColor()}), shownLabel(),
                 {.alignment = Qt::AlignCenter, .textScale = textScale()});
}

} // namespace kv
