/*
 * Paints a row of fixed height with a stripe, a name and a number. The number is measured first
 * and keeps its full width at the right; the name takes the space between and is cut when it
 * doesn't fit.
 */
#include "app/pages/sessions/desktop/components/brutalist_team_item.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle teamItemNameStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}); }
TextStyle teamItemCountStyle() {
    return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

} // namespace

BrutalistTeamItem::BrutalistTeamItem(QString teamName, int64_t playerCount, QWidget* parent)
    : KvWidget(parent), teamName_(std::move(teamName)), playerCount_(playerCount) {
    setObjectName(QStringLiteral("teamItem:") + teamName_);
    setAccessibleName(teamName_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize BrutalistTeamItem::sizeHint() const { return QSize(220, 38); }
// Far narrower than the hint, which is possible because the name can shrink to an ellipsis.
QSize BrutalistTeamItem::minimumSizeHint() const { return QSize(80, 38); }

void BrutalistTeamItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()), 0, t.background, t.line);
    // Drawn after the box, so the stripe covers the left border.
    p.fillRect(QRectF(0, 0, 3, height()), t.accent);
    const double scale = textScale();
    const QString count = numToString(static_cast<long long>(playerCount_));
    // The spare pixel keeps rounding from clipping the last digit.
    const double countWidth = std::ceil(KvText::measure(teamItemCountStyle(), count, KvText::kUnbounded, {.textScale = scale}).width()) + 1;
    KvText::draw(p, QRectF(width() - 12 - countWidth, 0, countWidth, height()),
                 teamItemCountStyle().copyWith({.color = t.readable(t.inkMuted, t.background)}), count,
                 {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = scale});
    // Takes off the left margin, the right margin, the count and a gap of 8: at width 220 with a
    // countWidth of 20, the name has 166 pixels.
    KvText::draw(p, QRectF(14, 0, width() - 14 - 12 - countWidth - 8, height()), teamItemNameStyle().copyWith({.color = t.ink}), teamName_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
}

} // namespace kv
