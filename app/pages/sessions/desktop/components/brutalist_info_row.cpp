/*
 * Paints one row of text from two strings fixed at construction. The label is measured first and
 * takes the width it needs; the value gets what remains and is the part that shortens when the row
 * is narrow.
 */
#include "app/pages/sessions/desktop/components/brutalist_info_row.h"

#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle infoRowLabelStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.0}); }
TextStyle infoRowValueStyle() {
    return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

} // namespace

BrutalistInfoRow::BrutalistInfoRow(QString label, QString value, QWidget* parent)
    : KvWidget(parent), label_(std::move(label)), value_(std::move(value)) {
    setObjectName(QStringLiteral("infoRow:") + label_);
    setAccessibleName(label_ + QLatin1Char(' ') + value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BrutalistInfoRow::sizeHint() const { return QSize(220, 26); }

// Reserves the whole label plus 40 pixels for the gap and a little of the value: a label 60.2 wide
// gives ceil(100.2) = 101.
QSize BrutalistInfoRow::minimumSizeHint() const {
    const double w = KvText::measure(infoRowLabelStyle(), label_, KvText::kUnbounded, {.textScale = textScale()}).width();
    return QSize(int(std::ceil(w + 40)), 26);
}

void BrutalistInfoRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const double scale = textScale();
    // Rounded up with a pixel to spare, so a fractional text width doesn't clip the label.
    const double labelWidth = std::ceil(KvText::measure(infoRowLabelStyle(), label_, KvText::kUnbounded, {.textScale = scale}).width()) + 1;
    KvText::draw(p, QRectF(0, 0, labelWidth, height()), infoRowLabelStyle().copyWith({.color = t.readable(t.inkSubtle, t.surface)}), label_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = scale});
    // With a label width of 61 in a row of 220, the value starts at 73 and has 147 pixels.
    const double valueLeft = labelWidth + 12;
    KvText::draw(p, QRectF(valueLeft, 0, width() - valueLeft, height()), infoRowValueStyle().copyWith({.color = t.ink}), value_,
                 {.alignment = Qt::AlignRight | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
}

} // namespace kv
