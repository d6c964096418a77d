/*
 * Paints the pills, summary figures and ranked player cards of an analytics section straight onto
 * their widgets, without child labels. The text style functions at the top carry no colour; sizing
 * and painting share them, so the space reserved for a text matches what is drawn, and the ink is
 * added at paint time from the current tokens. Inks mostly pass through `readable` with the
 * background they will lie on. A card builds its items once, in its constructor, and turns a tap
 * on one into `playerOpened` with that player's id.
 */
#include "app/pages/sessions/desktop/components/team_analytics_components.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv::team_analytics {

namespace {

TextStyle pillStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0}); }
TextStyle summaryValueStyle() {
    return KvTheme::sansStyle({.fontSize = 20, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle summaryLabelStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 1.2}); }
TextStyle itemNameStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6}); }
TextStyle itemPositionStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 600, .letterSpacing = 0.8}); }
TextStyle itemValueStyle() {
    return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle rankStyle() {
    return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// Measures on one unbounded line at the widget's text scale. Rounding up matters because callers
// convert the result to int: a text 41.2 wide counts as 42, not 41, and so is not cut.
double measuredWidth(const KvWidgetCore* w, const TextStyle& style, const QString& text) {
    return std::ceil(KvText::measure(style, text, KvText::kUnbounded, {.textScale = w->textScale()}).width());
}

// Left / Right move to the neighbouring control of the same kind and choose it.
template <typename T>
bool stepAmongSiblings(T* self, QKeyEvent* e) {
    // The result tells the caller whether the key was used up. False leaves it to the base class;
    // true means it was handled, even if nothing moved.
    const int delta = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
    if (!delta || !self->parentWidget()) return false;
    QList<T*> row;
    // Siblings come in the parent's child order, not by position on screen. The match is by class,
    // so segments and metric tabs under one parent would form a single row. `isHidden` drops
    // controls hidden explicitly but keeps those whose window is not shown yet.
    for (QObject* o : self->parentWidget()->children())
        if (auto* t = qobject_cast<T*>(o); t && !t->isHidden()) row << t;
    const qsizetype i = row.indexOf(self) + delta;
    // There is no wrap-around: Left on the first control or Right on the last is swallowed without
    // effect.
    if (i < 0 || i >= row.size()) return true;
    row[i]->setFocus(Qt::TabFocusReason);
    row[i]->activate();
    return true;
}

} // namespace

// ---- SegmentPill ------------------------------------------------------------------------------

SegmentPill::SegmentPill(QString label, bool selected, QWidget* parent)
    : KvButtonBase(parent), label_(std::move(label)), selected_(selected) {
    // Reads the member, because the parameter has already been moved from.
    setObjectName(QStringLiteral("segmentPill:") + label_);
    setAccessibleName(label_);
}

// Starts from an ordinary pill and then sets the colour. Having a `tabColor_` is what switches the
// label ink, size and painting to the tab look, and the object name from the constructor is
// replaced.
SegmentPill* SegmentPill::metricTab(QString label, KvColor color, bool selected, QWidget* parent) {
    auto* tab = new SegmentPill(std::move(label), selected, parent);
    tab->tabColor_ = color;
    tab->setObjectName(QStringLiteral("metricTab:") + tab->label_);
    tab->trackHover(100);
    return tab;
}

QColor SegmentPill::labelColor() const {
    const KvTokens& t = tokens();
    if (tabColor_) {
        // The selected fill is painted at 15 % opacity, so contrast is judged against the same 15
        // % mixed into the surface. Keep this in step with `paintBody` if the tint changes.
        if (selected_) return t.readable(t.color(*tabColor_), mixColor(t.surface, t.color(*tabColor_), 0.15));
        return t.readable(t.inkSubtle, mixColor(t.surface, t.raised, hoverValue()));
    }
    if (selected_) return t.onFill(t.accent);
    return t.readable(mixColor(t.inkMuted, t.ink, hoverValue()), t.surface);
}

QSize SegmentPill::sizeHint() const {
    // Ten pixels on each side of the label: a text measured at 42 gives a tab 62 wide. Segments
    // get twelve a side and are two pixels taller.
    if (tabColor_) return QSize(int(measuredWidth(this, pillStyle(), label_) + 20), 26);
    return QSize(int(measuredWidth(this, pillStyle(), label_) + 24), 28);
}

void SegmentPill::paintBody(QPainter& p, const KvTokens& t) {
    // The half-pixel inset puts the centre of a one-pixel stroke on the pixel grid, so the border
    // stays sharp and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ring = t.accent;
    if (tabColor_) {
        const QColor tone = t.color(*tabColor_);
        if (selected_) KvPaint::box(p, r, 3, withOpacity(tone, 0.15), withOpacity(tone, 0.5));
        else KvPaint::box(p, r, 3, withOpacity(t.raised, hoverValue()), mixColor(t.line, t.lineStrong, hoverValue()));
    } else {
        if (selected_) KvPaint::box(p, r, 4, t.accent, t.accent);
        else KvPaint::box(p, r, 4, withOpacity(t.ink, 0.04 * hoverValue()), mixColor(t.lineStrong, t.accent, hoverValue()));
        // An accent ring would vanish on the accent fill of a selected segment, so it takes the
        // ink meant for that fill.
        if (selected_) ring = t.onFill(t.accent);
    }
    KvText::draw(p, QRectF(rect()), pillStyle().copyWith({.color = labelColor()}), label_,
                 {.alignment = Qt::AlignCenter, .textScale = textScale()});
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3, ring);
}

void SegmentPill::keyPressEvent(QKeyEvent* e) {
    if (!stepAmongSiblings(this, e)) KvButtonBase::keyPressEvent(e);
}

// ---- SummaryItem ------------------------------------------------------------------------------

SummaryItem::SummaryItem(KvIcon icon, QString label, QString value, KvColor color, QWidget* parent)
    : KvWidget(parent), icon_(icon), label_(std::move(label)), value_(std::move(value)), color_(color) {
    setObjectName(QStringLiteral("summaryItem:") + label_);
    setAccessibleName(label_ + QLatin1Char(' ') + value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SummaryItem::sizeHint() const {
    // The wider of the two texts decides. With a value of 58 and a label of 71 the hint is 71 + 24
    // = 95; painting insets the text by 4 a side, which leaves 16 spare.
    const double w = std::max(measuredWidth(this, summaryValueStyle(), value_), measuredWidth(this, summaryLabelStyle(), label_));
    return QSize(int(w) + 24, 84);
}

// The minimum equals the hint, so a layout that respects it does not squeeze the figure into an
// ellipsis.
QSize SummaryItem::minimumSizeHint() const { return sizeHint(); }

void SummaryItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const double scale = textScale();
    const KvText::Options o{.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true, .textScale = scale};
    // The rows are stacked at fixed offsets within the height of 84: icon 12 to 30, value 34 to
    // 60, label 62 to 78.
    paintKvIcon(p, QRectF((width() - 18) / 2.0, 12, 18, 18), icon_, 18, t.readable(t.color(color_), t.surface, 3.0));
    KvText::draw(p, QRectF(4, 34, width() - 8, 26), summaryValueStyle().copyWith({.color = t.ink}), value_, o);
    KvText::draw(p, QRectF(4, 62, width() - 8, 16), summaryLabelStyle().copyWith({.color = t.readable(t.inkMuted, t.surface)}), label_, o);
}

// ---- LeaderboardItem --------------------------------------------------------------------------

LeaderboardItem::LeaderboardItem(int rank, PlayerMetricData entry, QString valueText, KvColor color, QWidget* parent)
    : KvButtonBase(parent), rank_(rank), entry_(std::move(entry)), valueText_(std::move(valueText)), color_(color) {
    setObjectName(QStringLiteral("leaderboardItem:") + QString::number(rank_));
    // The row's text is painted, so the accessible name repeats rank, player and value for
    // assistive tools.
    setAccessibleName(QStringLiteral("#") + QString::number(rank_) + QLatin1Char(' ') + entry_.playerName + QLatin1Char(' ') + valueText_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trackHover(150);
}

// Gives the raw tone; `paintBody` adjusts it for contrast before using it as text.
QColor LeaderboardItem::rankColor() const {
    const KvTokens& t = tokens();
    switch (rank_) {
    case 1: return t.accent;
    case 2: return argb(0xFFC0C0C0);
    case 3: return argb(0xFFCD7F32);
    default: return t.inkSubtle;
    }
}

// The name is not measured here. A long one is shortened when painted, so the row can shrink to
// 120.
QSize LeaderboardItem::sizeHint() const { return QSize(180, 44); }
QSize LeaderboardItem::minimumSizeHint() const { return QSize(120, 44); }

void LeaderboardItem::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    const double h = hoverValue();
    const QColor bg = mixColor(t.surface, t.accent, 0.06 * h);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, withOpacity(t.accent, 0.06 * h), withOpacity(t.accent, 0.35 * h));

    const QColor rank = rankColor();
    const QRectF rankBox(8, (height() - 24) / 2.0, 30, 24);
    const QColor rankFill = mixColor(bg, rank, 0.15);
    KvPaint::box(p, rankBox, 3, rankFill);
    KvText::draw(p, rankBox, rankStyle().copyWith({.color = t.readable(rank, rankFill)}), QStringLiteral("#") + QString::number(rank_),
                 {.alignment = Qt::AlignCenter, .textScale = scale});

    const QString value = valueText_;
    // The value is measured first and the name gets what remains. In a row 180 wide, a value of 40
    // takes 42 and starts at 128; the name starts at 48 and has 128 - 8 - 48 = 72.
    const double valueW = measuredWidth(this, itemValueStyle(), value) + 2;
    const QRectF valueRect(width() - 10 - valueW, 0, valueW, height());
    KvText::draw(p, valueRect, itemValueStyle().copyWith({.color = t.readable(t.color(color_), bg)}), value,
                 {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = scale});

    const double x = rankBox.right() + 10;
    const double nameW = std::max(0.0, valueRect.left() - 8 - x);
    // A position of nothing but spaces counts as missing.
    const bool withPosition = entry_.position && !entry_.position->trimmed().isEmpty();
    const double nameH = KvText::lineHeight(itemNameStyle(), scale);
    const double posH = withPosition ? KvText::lineHeight(itemPositionStyle(), scale) : 0;
    // Centres the text block. With line heights of 14 and 12 in a row of 44 it starts at 9;
    // without a position `posH` is 0 and the name alone starts at 15.
    const double top = (height() - nameH - posH) / 2.0;
    KvText::draw(p, QRectF(x, top, nameW, nameH), itemNameStyle().copyWith({.color = t.ink}), nameText(),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    if (withPosition)
        KvText::draw(p, QRectF(x, top + nameH, nameW, posH), itemPositionStyle().copyWith({.color = t.readable(t.inkMuted, bg)}),
                     entry_.position->toUpper(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3, t.accent);
}

// ---- LeaderboardCard --------------------------------------------------------------------------

namespace {

// The card's title row: a tinted icon box, the title and the average badge (painted by the card).
class LeaderboardCardHead : public KvWidget {
public:
    // Reserves the title row's place in the layout; the card reads its geometry to know where to
    // paint.
    explicit LeaderboardCardHead(QWidget* parent) : KvWidget(parent) {
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
};

TextStyle cardTitleStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.0}); }
TextStyle cardBadgeStyle() {
    return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

} // namespace

// Ranks follow the order of `entries`. Nothing is sorted here, so the caller must pass them best
// first, and equal values still get successive ranks.
LeaderboardCard::LeaderboardCard(QString title, KvIcon icon, KvColor color, const std::vector<PlayerMetricData>& entries,
                                 const std::function<QString(double)>& format, double average, QWidget* parent)
    : KvWidget(parent), title_(std::move(title)), icon_(icon), color_(color),
      averageText_(QStringLiteral("AVG · ") + format(average)) {
    setObjectName(QStringLiteral("leaderboard:") + title_);
    setAccessibleName(title_);
    // The card keeps the size its layout asks for. Five items make 10 + 40 + 5 * (4 + 44) + 12 =
    // 302 high; an empty list leaves 62.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(4);
    head_ = new LeaderboardCardHead(this);
    column->addWidget(head_);
    int rank = 0;
    for (const PlayerMetricData& entry : entries) {
        auto* item = new LeaderboardItem(++rank, entry, format(entry.value), color_, this);
        // Adds the title to the name, since items of the same rank occur in several cards.
        item->setObjectName(QStringLiteral("leaderboardItem:") + title_ + QLatin1Char(':') + QString::number(rank));
        // The id is copied into the handler because `entries` belongs to the caller and may be
        // gone by the time of a tap. An empty id is emitted like any other.
        connect(item, &KvButtonBase::tapped, this, [this, id = entry.playerId] { emit playerOpened(id); });
        column->addWidget(item);
        items_ << item;
    }
}

void LeaderboardCard::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, t.surface, t.line);
    const QRect h = head_->geometry();
    const QColor tone = t.color(color_);
    const QRectF iconBox(h.left(), h.top() + (h.height() - 24) / 2.0, 24, 24);
    KvPaint::box(p, iconBox, 4, mixColor(t.surface, tone, 0.15));
    paintKvIcon(p, iconBox, icon_, 16, t.readable(tone, mixColor(t.surface, tone, 0.15), 3.0));

    const double badgeW = measuredWidth(this, cardBadgeStyle(), averageText_) + 10;
    // `QRect::right()` is one less than the true edge, hence the + 1 that sets the badge flush
    // right.
    const QRectF badge(h.right() + 1 - badgeW, h.top() + (h.height() - 22) / 2.0, badgeW, 22);
    const QColor badgeFill = t.raised;
    KvPaint::box(p, badge, 3, badgeFill, t.line);
    KvText::draw(p, badge, cardBadgeStyle().copyWith({.color = t.readable(t.inkMuted, badgeFill)}), averageText_,
                 {.alignment = Qt::AlignCenter, .textScale = scale});
    const double x = iconBox.right() + 8;
    // The title gets the space left of the badge and is shortened there; the clamp prevents a
    // negative width when the badge is wide.
    KvText::draw(p, QRectF(x, h.top(), std::max(0.0, badge.left() - 6 - x), h.height()), cardTitleStyle().copyWith({.color = t.ink}), title_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    // The head ends at 50 and the first item starts at 54, so this line at 51 falls in the gap
    // between them.
    KvPaint::hline(p, 1, width() - 1, h.bottom() + 2, t.line);
}

} // namespace kv::team_analytics
