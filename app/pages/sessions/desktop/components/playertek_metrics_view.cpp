/*
 * Shows the team metrics as highlight cards, segment chips and either a table or, in narrow
 * windows, one card per player. PlayertekMetricsView::rebuild makes this content afresh from the
 * input and the view state. The model keeps the finished texts fixed and holds a list of source
 * row numbers, so a sort just replaces that list. Header clicks arrive as signals, pass through
 * setState, which also informs the owner, and then update the model and the sort mark. Controls
 * inside the content delay their rebuild to the next event loop turn, because it replaces them.
 */
#include "app/pages/sessions/desktop/components/playertek_metrics_view.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_tile_button.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace kv {

namespace {

constexpr int kMetricsRowHeight = 34;
constexpr int kMetricsMargin = 12;    // outer horizontal margin of the table
constexpr int kMetricsSpacing = 16;   // between columns
constexpr int kMetricsNameWidth = 140;
constexpr int kMetricsIcon = 14;
// Below this display width the view shows player cards instead of the table.
constexpr int kMetricsNarrow = 600;

TextStyle metricsHeadStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0.6}); }
TextStyle metricsCellStyle() {
    return KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

double metricsTextScale(const QWidget* w) {
    const ThemeManager* m = ThemeManager::of(w);
    return m ? m->textScaler().factor : 1.0;
}

// The extra room of a column beside its text: half the spacing each side, the outer margin on
// the first and last column.
int metricsPadding(int column, int columns) {
    // The first of several columns gets 16 + 12 - 8 = 20, which is 12 on its left and 8 on its
    // right. A column that is both first and last gets 24. Delegate and header both size with
    // this, so their texts line up.
    int pad = kMetricsSpacing;
    if (column == 0) pad += kMetricsMargin - kMetricsSpacing / 2;
    if (column == columns - 1) pad += kMetricsMargin - kMetricsSpacing / 2;
    return pad;
}
// The left share of metricsPadding; what remains of it is the right share, so the two must change
// together.
int metricsLeftPad(int column) { return column == 0 ? kMetricsMargin : kMetricsSpacing / 2; }

// Glyphs of the highlight icons the sport profiles name.
char32_t metricsHighlightGlyph(const MaterialIcon& icon) {
    static const std::pair<const char*, char32_t> glyphs[] = {
        {"bolt", 0xea0b},           {"directions_run", 0xe566}, {"flash_on", 0xe3e7}, {"local_fire_department", 0xef55},
        {"refresh", 0xe5d5},        {"speed", 0xe9e4},          {"sports_rugby", 0xea2e}, {"straighten", 0xe41c},
        {"swap_horiz", 0xe8d4},     {"timer", 0xe425},          {"trending_down", 0xe8e3},
    };
    for (const auto& [name, glyph] : glyphs)
        if (icon.name == QLatin1String(name)) return glyph;
    // A name outside the table still gets a picture, the bar chart.
    return MaterialIcons::barChart;
}

// Paints a cell: the text, right-aligned for metrics, on the row's line.
class MetricsCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole cell without calling the base class, so background, hover and focus all have
    // to be handled here.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        const KvTokens& t = KvTokens::of(view);
        const bool hover = option.state.testFlag(QStyle::State_MouseOver);
        const bool focus = option.state.testFlag(QStyle::State_HasFocus);
        const QColor bg = hover || focus ? t.raised : t.surface;
        p->fillRect(option.rect, bg);
        // QRect::right() is the last pixel inside the rect, hence the + 1 to carry the line across
        // the full width and join it to the next cell's.
        KvPaint::hline(*p, option.rect.left(), option.rect.right() + 1, option.rect.bottom(), t.line);
        const int columns = index.model()->columnCount();
        const QString text = index.data().toString();
        // The dash that the texts use for a missing value is recognised by its text, so both
        // places must keep the same character.
        const QColor ink = text == QStringLiteral("—") ? t.readable(t.inkMuted, bg) : t.ink;
        const int left = metricsLeftPad(index.column());
        const QRectF box(option.rect.left() + left, option.rect.top(), option.rect.width() - metricsPadding(index.column(), columns),
                         option.rect.height());
        const Qt::Alignment a = (index.column() == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
        KvText::draw(*p, box, metricsCellStyle().copyWith({.color = ink}), text,
                     {.alignment = a, .ellipsis = true, .textScale = metricsTextScale(view)});
    }
    // The table's columns resize to their contents, so this width, together with the header's,
    // decides how wide a column becomes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data().toString();
        double w = KvText::measure(metricsCellStyle(), text, KvText::kUnbounded, {.textScale = metricsTextScale(option.widget)}).width();
        // Long names stop at this width and end in an ellipsis when painted, which keeps them from
        // pushing the metrics out of sight.
        if (index.column() == 0) w = std::min<double>(w, kMetricsNameWidth);
        // Rounding up matters: a width cut down to whole pixels could be a fraction too narrow and
        // cause an ellipsis.
        return QSize(int(std::ceil(w)) + metricsPadding(index.column(), index.model()->columnCount()), kMetricsRowHeight);
    }
};

// One highlight figure: icon, value, label.
class MetricsHighlightCard : public KvWidget {
public:
    MetricsHighlightCard(const HighlightMetricDef& h, QString value, QWidget* parent)
        : KvWidget(parent), glyph_(metricsHighlightGlyph(h.icon)), value_(std::move(value)), label_(h.label) {
        setObjectName(QStringLiteral("highlightCard"));
        setMinimumWidth(80);
        setFixedHeight(104);
        // Value and label are painted, not child widgets, so a screen reader gets them from here.
        setAccessibleName(label_ + QStringLiteral(": ") + value_);
    }
    const QString& value() const { return value_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(r, 8, 8);
        paintKvIcon(p, QRectF(12, 12, 20, 20), KvIcon::material(glyph_), 20, t.readable(t.accent, t.surface, 3.0));
        const double s = textScale();
        KvText::draw(p, QRectF(12, 36, width() - 24, 28), KvTheme::sansStyle({.fontSize = 20, .fontWeight = 800, .color = t.ink}),
                     value_, {.ellipsis = true, .textScale = s});
        KvText::draw(p, QRectF(12, 66, width() - 24, 34), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 500, .color = t.readable(t.inkMuted, t.surface)}),
                     label_, {.maxLines = 2, .ellipsis = true, .textScale = s});
    }

private:
    char32_t glyph_;
    QString value_;
    QString label_;
};

// Takes off 16 on each side and stops at 0 for widths under 32.
int metricsCardInnerWidth(int w) { return std::max(0, w - 32); }

// A player's card in narrow windows: name and chevron, then the metric lines.
KvTileButton* metricsPlayerCard(const PlayertekMetricsTexts& texts, int row, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setObjectName(QStringLiteral("playerCard"));
    const QString name = texts.name(row);
    std::vector<std::pair<QString, QString>> lines;
    for (int c = 0; c < texts.columnCount(); ++c) {
        QString value = texts.cell(row, c);
        if (!texts.unitLabel(c).isEmpty()) value += QLatin1Char(' ') + texts.unitLabel(c);
        lines.push_back({texts.plainLabel(c), value});
    }
    b->setAccessibleName(name);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Top margin, name line, gap, metric lines and bottom margin. Five metrics at width 600 have
    // 568 inside, so two go on a line, making 3 lines and 58 + 72 = 130. At width 320 there is one
    // per line, giving 58 + 120 = 178. The painter repeats the 536 limit and the 24 per line; if
    // they differ, lines are cut off or leave a gap.
    const auto height = [n = int(lines.size())](const KvTileButton&, int w) {
        const int perLine = metricsCardInnerWidth(w) >= 536 ? 2 : 1;
        return 16 + 22 + 8 + (n + perLine - 1) / perLine * 24 + 12;
    };
    b->setHeightForWidth(height);
    b->setSizeHint([height](const KvTileButton& b) { return QSize(320, height(b, 320)); });
    // The painter picks its background from underMouse(), so a change of hover needs a repaint.
    QObject::connect(b, &KvTileButton::hoverToggled, b, [b] { b->update(); });
    // Name and lines are captured as copies, so painting does not depend on the texts object
    // passed in.
    b->setPainter([name, lines](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor bg = b.underMouse() || b.hasFocus() ? t.raised : t.surface;
        p.setPen(QPen(b.hasFocus() ? t.accent : t.line, 1));
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const double s = b.textScale();
        const int inner = metricsCardInnerWidth(b.width());
        KvText::draw(p, QRectF(16, 16, inner - 24, 22), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700, .color = t.ink}), name,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = s});
        paintKvIcon(p, QRectF(16 + inner - 20, 17, 20, 20), KvIcon::material(MaterialIcons::chevronRight), 20, t.inkMuted);
        const int perLine = inner >= 536 ? 2 : 1;
        // Two columns share the inner width with a gap of 16 between them: 536 gives 260 each.
        const double w = perLine == 2 ? (inner - 16) / 2.0 : inner;
        const TextStyle labelStyle = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 500, .color = t.readable(t.inkMuted, bg)});
        const TextStyle valueStyle = metricsCellStyle().copyWith({.color = t.ink});
        for (size_t i = 0; i < lines.size(); ++i) {
            // Fills line by line, left to right. With two per line, metric 3 lands in the right
            // column at y = 46 + 24 = 70, where 46 is the top margin, name line and gap.
            const double x = 16 + double(i % size_t(perLine)) * (w + 16);
            const double y = 46 + double(i / size_t(perLine)) * 24;
            const QRectF box(x, y, w, 24);
            KvText::draw(p, box, labelStyle, lines[i].first, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = s});
            KvText::draw(p, box, valueStyle, lines[i].second, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .textScale = s});
        }
    });
    return b;
}

} // namespace

// ---- model ------------------------------------------------------------------------------------

PlayertekMetricsModel::PlayertekMetricsModel(PlayertekMetricsTexts texts, QObject* parent)
    : KvRowsModel<int>([](const int& source) { return QString::number(source); }, parent, texts.columnCount() + 1),
      texts_(std::move(texts)) {
    // Fills the model with the rows in source order; -1 matches no metric, so the direction has no
    // effect.
    sortByMetric(-1, true);
}

// The source is a row number in the texts, not the position on screen. Column 0 is the name, so
// metric c sits in column c + 1, a shift that the header and the view also apply.
QVariant PlayertekMetricsModel::rowData(const int& source, int column, int role) const {
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return column == 0 ? texts_.name(source) : texts_.cell(source, column - 1);
    if (role == Qt::TextAlignmentRole) return Qt::Alignment((column == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter).toInt();
    return {};
}

QVariant PlayertekMetricsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    if (section == 0) return QStringLiteral("Player");
    const int c = section - 1;
    if (c < 0 || c >= texts_.columnCount()) return {};
    // The line break is part of the contract with the header, which splits the text there to
    // measure label and unit separately.
    return texts_.unit(c).isEmpty() ? texts_.head(c) : texts_.head(c) + QLatin1Char('\n') + texts_.unit(c);
}

// Replaces the order of row numbers and leaves the texts alone. A metric outside the columns gives
// source order, so a sort choice that no longer fits is harmless here.
void PlayertekMetricsModel::sortByMetric(int metric, bool ascending) {
    std::vector<int> order;
    if (metric >= 0 && metric < texts_.columnCount()) {
        order = sortedRowOrder(texts_.columnValues(metric), ascending);
    } else {
        order.resize(size_t(texts_.rowCount()));
        std::iota(order.begin(), order.end(), 0);
    }
    setRows(std::move(order));
}

// Takes the position as shown, after sorting, and returns the name followed by the cells.
QStringList PlayertekMetricsModel::rowTexts(int at) const {
    QStringList out;
    for (int c = 0; c < columnCount(); ++c) out << data(index(at, c)).toString();
    return out;
}

// ---- header -----------------------------------------------------------------------------------

PlayertekMetricsHeader::PlayertekMetricsHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("metricsHeader"));
    // Clicks are handled by the mouse events below, which have to tell the info icon from the rest
    // of the section.
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(40);
    setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMouseTracking(true);
}

void PlayertekMetricsHeader::setSortMark(int section, bool ascending) {
    sortSection_ = section;
    ascending_ = ascending;
    // The sections are drawn on the viewport, so that is what needs the repaint.
    viewport()->update();
}

QSize PlayertekMetricsHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // buildTable counts on the same 48 when it fixes the table's height.
    s.setHeight(48);
    return s;
}

// Gives the icon's place in viewport coordinates for hit testing, and an empty rect for the name
// column, which has no icon. A middle section at x = 100 and 120 wide has its right edge at 212,
// so the icon starts at 198. paintSection works out the same place by itself, so a change to one
// is needed in the other.
QRect PlayertekMetricsHeader::infoIconRect(int section) const {
    if (section <= 0) return {};
    const int x = sectionViewportPosition(section);
    const int w = sectionSize(section);
    const int right = x + w - (section == count() - 1 ? kMetricsMargin : kMetricsSpacing / 2);
    return QRect(right - kMetricsIcon, (height() - kMetricsIcon) / 2, kMetricsIcon, kMetricsIcon);
}

QSize PlayertekMetricsHeader::sectionSizeFromContents(int logicalIndex) const {
    const QStringList lines = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString().split(QLatin1Char('\n')) : QStringList();
    double w = 0;
    // The wider of label and unit line counts, since they are drawn one above the other.
    for (const QString& l : lines) w = std::max(w, KvText::measure(metricsHeadStyle(), l, KvText::kUnbounded, {.textScale = metricsTextScale(this)}).width());
    int extra = metricsPadding(logicalIndex, count());
    // The arrow's room is kept on unsorted columns as well, so that sorting does not change the
    // column widths. The 32 added here equals the two steps of 16 that paintSection takes off.
    if (logicalIndex > 0) extra += kMetricsIcon + 4 + kMetricsIcon; // the icon and the sort arrow
    return QSize(int(std::ceil(w)) + extra, 48);
}

void PlayertekMetricsHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const {
    const KvTokens& t = KvTokens::of(this);
    p->save();
    p->fillRect(rect, t.raised);
    KvPaint::hline(*p, rect.left(), rect.right() + 1, rect.bottom(), t.lineStrong);
    const QColor ink = t.readable(t.inkMuted, t.raised);
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const int left = metricsLeftPad(logicalIndex);
    // Measured from the section's left edge and moved left as each icon takes its room. In a
    // middle section 120 wide it goes from 112 to 96 after the info icon and to 80 after the
    // arrow, leaving the text 72 from the left pad of 8.
    int right = rect.width() - (logicalIndex == count() - 1 && logicalIndex > 0 ? kMetricsMargin : kMetricsSpacing / 2);
    Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter;
    if (logicalIndex > 0) {
        const QRect icon(rect.left() + right - kMetricsIcon, rect.top() + (rect.height() - kMetricsIcon) / 2, kMetricsIcon, kMetricsIcon);
        paintKvIcon(*p, QRectF(icon), KvIcon::material(MaterialIcons::infoOutline), kMetricsIcon, ink);
        right -= kMetricsIcon + 2;
        if (logicalIndex == sortSection_) {
            const QRect arrow(rect.left() + right - kMetricsIcon, icon.top(), kMetricsIcon, kMetricsIcon);
            paintKvIcon(*p, QRectF(arrow), KvIcon::material(ascending_ ? 0xe5d8 : 0xe5db), kMetricsIcon, t.ink);
        }
        // Taken off whether or not an arrow was drawn, so the label stays put when the sort moves
        // to another column.
        right -= kMetricsIcon + 2;
        a = Qt::AlignRight | Qt::AlignVCenter;
    }
    const QRectF box(rect.left() + left, rect.top(), right - left, rect.height());
    const TextStyle style = metricsHeadStyle().copyWith({.color = logicalIndex == sortSection_ ? t.ink : ink});
    KvText::draw(*p, box, style, text, {.alignment = a, .maxLines = 2, .ellipsis = true, .textScale = metricsTextScale(this)});
    p->restore();
}

void PlayertekMetricsHeader::mousePressEvent(QMouseEvent* event) {
    // Remembers where a left press began; another button stores -1, which no release can match.
    pressed_ = event->button() == Qt::LeftButton ? logicalIndexAt(event->position().toPoint()) : -1;
    event->accept();
}

void PlayertekMetricsHeader::mouseReleaseEvent(QMouseEvent* event) {
    const int section = logicalIndexAt(event->position().toPoint());
    // Press and release must fall in the same section, so dragging away cancels the click. The
    // check for > 0 leaves out the name column and the -1 for a point outside the sections.
    const bool same = section == pressed_ && section > 0;
    pressed_ = -1;
    event->accept();
    if (!same) return;
    // The 14 px icon reacts in an area of 22 by 30, which makes it easier to hit. Elsewhere in the
    // section the click sorts.
    if (infoIconRect(section).adjusted(-4, -8, 4, 8).contains(event->position().toPoint())) {
        // The cast needs the header to be attached to a PlayertekMetricsModel, as buildTable does.
        const QString key = static_cast<const PlayertekMetricsModel*>(model())->texts().key(section - 1);
        emit metricInfoRequested(key);
    } else {
        // Sends the section number, name column included; the receiver subtracts 1 to get the
        // metric.
        emit sortRequested(section);
    }
}

// ---- view -------------------------------------------------------------------------------------

PlayertekMetricsView::PlayertekMetricsView(Input input, ViewState state, QWidget* parent)
    : KvWidget(parent), input_(std::move(input)), state_(std::move(state)) {
    setObjectName(QStringLiteral("teamMetricsTable"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    segments_ = buildSegmentOptions(input_.session, input_.allRows);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Must be known before the first rebuild, which chooses between table and cards by it.
    narrow_ = displayWidth(this) < kMetricsNarrow;
    rebuild();
}

// Stores the state and informs the owner but refreshes nothing; the caller has to re-sort or
// rebuild afterwards.
void PlayertekMetricsView::setState(ViewState next) {
    state_ = std::move(next);
    if (onStateChanged_) onStateChanged_(state_);
}

void PlayertekMetricsView::sortByHeader(int metric) {
    if (metric < 0 || metric >= int(input_.columns.size())) return;
    ViewState next = state_;
    // A second click on the sorted metric flips the direction, and another metric starts
    // ascending. The dropdown of the cards starts a new metric descending instead.
    next.ascending = metric == state_.sortColumn ? !state_.ascending : true;
    next.sortColumn = metric;
    setState(next);
    // Cards are laid out once in the model's order and do not follow it later, so they need a
    // rebuild. The table is re-sorted in place.
    if (cards_) return rebuild();
    if (model_) model_->sortByMetric(state_.sortColumn, state_.ascending);
    if (header_) header_->setSortMark(state_.sortColumn + 1, state_.ascending);
}

void PlayertekMetricsView::selectSegment(const QString& segment) {
    if (segment == state_.segment) return;
    ViewState next = state_;
    next.segment = segment;
    setState(next);
    rebuild();
}

QList<KvFilterChip*> PlayertekMetricsView::segmentChips() const {
    // Searches the current body, not the whole view, because a replaced body may still be waiting
    // for deletion and would add its old chips.
    return body_ ? body_->findChildren<KvFilterChip*>(QStringLiteral("segmentChip")) : QList<KvFilterChip*>{};
}

QStringList PlayertekMetricsView::highlightValues() const {
    QStringList out;
    if (!body_) return out;
    // The cast relies on the object name being given to nothing but MetricsHighlightCard.
    for (auto* card : body_->findChildren<KvWidget*>(QStringLiteral("highlightCard")))
        out << static_cast<MetricsHighlightCard*>(card)->value();
    return out;
}

void PlayertekMetricsView::rebuild() {
    if (body_) {
        // Deletion waits for the event loop, so the old body is hidden at once to keep it from
        // showing or taking room beside the new one.
        body_->hide();
        body_->deleteLater();
    }
    // These all point into the old body. Clearing them first matters because just one of table and
    // cards is built again, and cards_ tells sortByHeader which one is in use.
    table_ = nullptr;
    model_ = nullptr;
    header_ = nullptr;
    cards_ = nullptr;
    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const std::vector<SessionDataModel> rows = segmentRows(state_.segment, input_.rows, input_.allRows);
    if (!input_.highlightMetrics.empty() && !rows.empty()) {
        v->addWidget(buildHighlights(rows));
        v->addSpacing(16);
    }
    // With no drills the list holds just "Full Session", which leaves nothing to choose.
    if (segments_.size() >= 2) {
        v->addWidget(buildChips());
        v->addSpacing(16);
    }
    // Made even when there are no rows, so that headers() can still answer. The body owns it, so
    // it goes away together with the widgets that use it.
    model_ = new PlayertekMetricsModel(PlayertekMetricsTexts(input_.columns, rows, input_.playerNames, input_.distanceUnit, input_.speedUnit),
                                       body_);
    // Has to come before the cards are built, as they copy the row order of that moment.
    model_->sortByMetric(state_.sortColumn, state_.ascending);
    // A segment without rows shows no table, but its chips stay above so that another one can be
    // chosen.
    if (!rows.empty()) v->addWidget(narrow_ ? buildCards() : buildTable());
    v->addSpacing(16);
    column_->addWidget(body_);
    body_->show();
    updateGeometry();
}

QWidget* PlayertekMetricsView::buildHighlights(const std::vector<SessionDataModel>& rows) {
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("highlightCards"));
    auto* h = new QHBoxLayout(host);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Shown columns come first because computeHighlightValue takes the first match; the full list
    // adds metrics that are highlighted without being shown.
    MetricColumns candidates = input_.columns;
    candidates.insert(candidates.end(), input_.allColumns.begin(), input_.allColumns.end());
    for (const HighlightMetricDef& m : input_.highlightMetrics)
        h->addWidget(new MetricsHighlightCard(m, computeHighlightValue(m, rows, input_.playerNames, candidates, {input_.distanceUnit, input_.speedUnit}), host), 1);
    return host;
}

QWidget* PlayertekMetricsView::buildChips() {
    QList<QWidget*> chips;
    for (const SegmentOption& o : segments_) {
        auto* chip = new KvFilterChip(o.label, std::nullopt, o.id == state_.segment);
        chip->setObjectName(QStringLiteral("segmentChip"));
        chip->setProperty("segment", o.id);
        connect(chip, &KvFilterChip::tapped, this, [this, id = o.id] {
            // Leave the chip's own handler before the row it sits in is replaced.
            QTimer::singleShot(0, this, [this, id] { selectSegment(id); });
        });
        chips << chip;
    }
    auto* row = new KvChipRow(chips, {.scroll = true});
    row->setObjectName(QStringLiteral("segmentChips"));
    row->setFixedHeight(40);
    return row;
}

QWidget* PlayertekMetricsView::buildTable() {
    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("metricsTableView"));
    header_ = new PlayertekMetricsHeader(table_);
    table_->setHorizontalHeader(header_);
    // QTableView hands the model on to its header, which reads its texts and keys from there.
    table_->setModel(model_);
    table_->setItemDelegate(new MetricsCellDelegate(table_));
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(kMetricsRowHeight);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setMouseTracking(true);
    table_->setAttribute(Qt::WA_Hover);
    table_->setCursor(Qt::PointingHandCursor);
    header_->setSectionResizeMode(QHeaderView::ResizeToContents);
    header_->setStretchLastSection(false);
    // The mark is set under the same condition that sortByMetric uses, so rows left in source
    // order show no arrow.
    if (state_.sortColumn >= 0 && state_.sortColumn < int(input_.columns.size())) header_->setSortMark(state_.sortColumn + 1, state_.ascending);
    // Tall enough for all rows plus the horizontal scroll bar, so the table does not scroll
    // vertically itself. Ten rows need 48 + 340 and the bar.
    table_->setFixedHeight(48 + kMetricsRowHeight * model_->rowCount() + table_->horizontalScrollBar()->sizeHint().height());
    connect(header_, &PlayertekMetricsHeader::sortRequested, this, [this](int section) { sortByHeader(section - 1); });
    connect(header_, &PlayertekMetricsHeader::metricInfoRequested, this, &PlayertekMetricsView::metricInfoRequested);
    // A clicked index holds the position on screen, so it is turned into the source row before the
    // player is looked up.
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) { openRow(model_->sourceRow(i.row())); });
    connect(table_, &QTableView::activated, this, [this](const QModelIndex& i) {
        // Enter; a double click already opened the row on its first click.
        if (QApplication::mouseButtons() == Qt::NoButton) openRow(model_->sourceRow(i.row()));
    });
    return table_;
}

QWidget* PlayertekMetricsView::buildCards() {
    const PlayertekMetricsTexts& texts = model_->texts();
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("playerCards"));
    cards_ = host;
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // Also protects the clamp below, whose upper bound would be -1 without columns.
    if (texts.columnCount() > 0) {
        auto* sortLine = new QHBoxLayout;
        sortLine->setSpacing(8);
        sortLine->addWidget(new KvLabel(QStringLiteral("Sort by: "), KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}), KvColor::inkMuted));
        QStringList labels;
        for (int c = 0; c < texts.columnCount(); ++c) labels << texts.head(c);
        // Keeps a stored position inside the list: 7 with three metrics selects entry 2. The state
        // itself is not changed by this.
        const int shown = std::clamp(state_.sortColumn, 0, texts.columnCount() - 1);
        auto* pick = new KvDropdownField(QString(), labels, shown);
        pick->setObjectName(QStringLiteral("sortColumn"));
        connect(pick, &KvDropdownField::changed, this, [this](int index) {
            // Rebuilding replaces this dropdown, so it waits until the dropdown's own handler has
            // returned. With the view as context, the call is dropped if the view is destroyed
            // first.
            QTimer::singleShot(0, this, [this, index] {
                ViewState next = state_;
                // Picking the current metric again flips the direction; a different one starts
                // with the highest values on top.
                next.ascending = index == state_.sortColumn ? !state_.ascending : false;
                next.sortColumn = index;
                setState(next);
                rebuild();
            });
        });
        sortLine->addWidget(pick, 1);
        auto* arrow = new KvIconButton(KvIcon::material(state_.ascending ? 0xe5d8 : 0xe5db),
                                       state_.ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"), 20, KvColor::ink);
        arrow->setObjectName(QStringLiteral("sortDirection"));
        connect(arrow, &KvButtonBase::tapped, this, [this] {
            // Delayed for the same reason as the dropdown: the button is part of the body being
            // replaced.
            QTimer::singleShot(0, this, [this] {
                ViewState next = state_;
                next.ascending = !state_.ascending;
                setState(next);
                rebuild();
            });
        });
        sortLine->addWidget(arrow);
        v->addLayout(sortLine);
    }
    for (int i = 0; i < model_->rowCount(); ++i) {
        // Cards follow the sorted order, while their texts and ids are looked up by source row.
        const int r = model_->sourceRow(i);
        auto* card = metricsPlayerCard(texts, r, host);
        const std::optional<QString> id = texts.playerId(r);
        // The handler keeps its own copy of the id. A player without one still gets a card, but
        // tapping it does nothing.
        connect(card, &KvButtonBase::tapped, this, [this, id] {
            if (id && !id->isEmpty() && input_.onOpenPlayer) input_.onOpenPlayer(*id);
        });
        v->addWidget(card);
    }
    return host;
}

QStringList PlayertekMetricsView::headers() const {
    QStringList out;
    if (!model_) return out;
    for (int c = 0; c < model_->columnCount(); ++c) out << model_->headerData(c, Qt::Horizontal).toString();
    return out;
}

int PlayertekMetricsView::rowCount() const { return model_ ? model_->rowCount() : 0; }

QStringList PlayertekMetricsView::rowTexts(int row) const { return model_ ? model_->rowTexts(row) : QStringList(); }

// Expects a row number of the texts, so callers convert a shown position with sourceRow first.
// Rows without an id open nothing.
void PlayertekMetricsView::openRow(int sourceRow) {
    if (!model_) return;
    const std::optional<QString>& id = model_->texts().playerId(sourceRow);
    if (id && !id->isEmpty() && input_.onOpenPlayer) input_.onOpenPlayer(*id);
}

void PlayertekMetricsView::resizeEvent(QResizeEvent* event) {
    KvWidget::resizeEvent(event);
    const bool narrow = displayWidth(this) < kMetricsNarrow;
    // Just crossing the limit matters, for instance from 620 to 580. While a rebuild is waiting,
    // further resizes are left to it.
    if (narrow == narrow_ || rebuildQueued_) return;
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rebuildQueued_ = false;
        // Read again because the width may have changed since the rebuild was queued; the layout
        // follows the latest one.
        narrow_ = displayWidth(this) < kMetricsNarrow;
        rebuild();
    });
}

} // namespace kv
