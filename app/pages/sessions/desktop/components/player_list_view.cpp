/*
 * Lays out, paints and handles the rows of the session's player list. The boxes of a row come from
 * plvLayoutRow, computed anew from the item, the row width and the text scale; size hints,
 * painting and hit testing all call it, so a row is clicked where it is drawn. The view keeps its
 * own height equal to that of its rows and recomputes it when data, width or theme change. Hover,
 * press and focus are kept in the view, and clicks, keys and menu choices leave it as signals
 * carrying a row number, without changing the player data here.
 */
#include "app/pages/sessions/desktop/components/player_list_view.h"
#include "app/config/metric_catalog.h"

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/pod_model.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kViewIconMoreVert = 0xe5d4;
// Besides being drawn, the dash is the mark for "no value": plvMetricCells compares formatted
// texts with it and stores an empty string instead.
const QString kViewDash = QStringLiteral("—");

// The row's margins, the gaps of its line and the fixed boxes.
constexpr int kPlvLeft = 16, kPlvTop = 10, kPlvRight = 12, kPlvBottom = 10, kPlvGap = 12, kPlvAvatar = 36, kPlvActions = 34, kPlvMinRow = 64;
// kPlvCellGap lies between cells side by side, kPlvCellLineGap between wrapped lines of cells.
// kPlvTextComfort is the text width wanted before the metrics may stay beside the name.
constexpr int kPlvCellGap = 10, kPlvCellLineGap = 8, kPlvTextComfort = 150, kPlvBelowGap = 8;

TextStyle plvNameStyle() { return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}); }
TextStyle plvPositionStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600}); }
TextStyle plvTimeStyle() { return KvTheme::monoStyle({.fontSize = 10}); }
TextStyle plvCellLabelStyle() { return KvTheme::monoStyle({.fontSize = 9, .fontWeight = 600, .letterSpacing = 0.6}); }
TextStyle plvCellValueStyle() {
    // Tabular figures give each digit the same width, so a value does not jitter when its digits
    // change.
    return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}
TextStyle plvPodValueStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600}); }
TextStyle plvUnitStyle() { return KvTheme::monoStyle({.fontSize = 10}); }
TextStyle plvPillStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 0.4}); }
TextStyle plvStageStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700}); }
TextStyle plvInitialsStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700}); }

// An empty string counts as no text, so it gets neither a line nor a place before a fallback.
bool plvHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

// A text's box as a label lays it out: whole pixels.
QSize plvTextSize(const TextStyle& style, const QString& text, double scale) {
    // Rounded up, since a box cut down to whole pixels could clip the last glyph: 41.2 wide
    // becomes 42.
    const QSizeF s = KvText::measure(style, text, KvText::kUnbounded, {.textScale = scale});
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void plvDrawText(QPainter& p, const QRectF& r, const TextStyle& style, const QColor& color, const QString& text, double scale,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool ellipsis = false) {
    KvText::draw(p, r, style.copyWith({.color = color}), text, {.alignment = align, .ellipsis = ellipsis, .textScale = scale});
}

QSize plvPillSize(const QString& text, double scale) {
    // 8 before the dot, 6 for the dot, 6 after it, the text, and 9 behind it: a text 30.4 wide
    // gives 59.4, so 60. plvPaintPill places the dot and the text by the same numbers, so the two
    // must change together. The height stays 20 at any text scale.
    const double w = KvText::measure(plvPillStyle(), text, KvText::kUnbounded, {.textScale = scale}).width();
    return QSize(int(std::ceil(8 + 6 + 6 + w + 9)), 20);
}

// A pill of a tone: fill at the given opacity, border at 55 %, a dot and the text in the tone.
void plvPaintPill(QPainter& p, const KvTokens& t, const QRect& r, const QString& text, KvColor toneRole, double fillOpacity, double scale) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = t.color(toneRole);
    KvPaint::box(p, r, r.height() / 2.0, withOpacity(tone, fillOpacity), withOpacity(tone, 0.55));
    // The text is drawn over the tinted fill laid on a panel or on the page.
    const QColor ink = t.readable(t.readable(tone, mixColor(t.surface, tone, fillOpacity), 4.9), mixColor(t.background, tone, fillOpacity), 4.9);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The centre at 11 is the 8 px margin plus the radius 3; the text starts at 20, behind the dot
    // and its gap.
    p.drawEllipse(QPointF(r.left() + 11, r.top() + r.height() / 2.0), 3, 3);
    plvDrawText(p, QRectF(r.left() + 20, r.top(), r.width() - 26, r.height()), plvPillStyle(), ink, text, scale);
    p.restore();
}

// One metric cell: its label over the value and its unit ("—" without a value), or the
// intensity's pill.
struct PlvCell {
    QString label;
    QString value{}; // "" for "—"
    std::optional<QString> unit{};
    bool monospace = false;
    bool intensity = false;
    KvColor tone = KvColor::ink; // the intensity pill's
    // The whole box of label and value line, filled in by plvMetricCells so that the layout need
    // not measure again.
    QSize size{};
};

// The item must have session data, which is read without a check; plvLayoutRow calls this only
// when the item shows metrics. The order of the calls below is the order of the cells in the row.
std::vector<PlvCell> plvMetricCells(const PlayerListItemInput& in, double scale) {
    std::vector<PlvCell> out;
    const SessionDataModel& d = *in.player.sessionData;
    const QString distanceUnit = label(in.distanceUnit);
    const auto add = [&](const QString& l, std::optional<QString> v, std::optional<QString> unit, bool mono = false) {
        // A missing value and a formatted dash both become an empty string, so the painter has one
        // case for "no value".
        PlvCell c{.label = l, .value = v && *v != kViewDash ? *v : QString(), .unit = unit, .monospace = mono};
        const QSize ls = plvTextSize(plvCellLabelStyle(), l, scale);
        const QSize vs = plvTextSize(mono ? plvPodValueStyle() : plvCellValueStyle(), c.value.isEmpty() ? kViewDash : c.value, scale);
        int lineW = vs.width(), lineH = vs.height();
        // The unit counts only beside a value; a dash stands alone, both here and in plvPaintCell.
        if (!c.value.isEmpty() && unit) {
            const QSize us = plvTextSize(plvUnitStyle(), *unit, scale);
            lineW += 3 + us.width();
            lineH = std::max(lineH, us.height());
        }
        // Short values keep a minimum width, so cells do not shrink to their text. A value 30 wide
        // with a unit of 14 needs 30 + 3 + 14 = 47 and still gets 70; a value of 60 gets 77.
        c.size = QSize(std::max({mono ? 90 : 70, ls.width(), lineW}), ls.height() + 2 + lineH);
        out.push_back(c);
    };
    add(QStringLiteral("DIST"), PlayerListItemText::distance(d.total_distance_m, in.distanceUnit), distanceUnit);
    add(QStringLiteral("TOP"), PlayerListItemText::speed(d.max_speed_ms, in.speedUnit), label(in.speedUnit));
    add(QStringLiteral("HSR"), PlayerListItemText::distance(d.hsr_distance_m, in.distanceUnit), distanceUnit);
    add(QStringLiteral("SPRINTS"), PlayerListItemText::sprints(d.sprint_efforts), std::nullopt);
    // The player load, as the headline tile names it (the load score ranks the leaderboards).
    const MetricColumnDef& playerLoad = metricDef(QStringLiteral("player_load"));
    add(playerLoad.label.toUpper(), PlayerListItemText::load(d.player_load), metricUnit(playerLoad, {}));
    {
        // Built apart from the others because its value is a pill and not text; its width stays 76
        // with or without a value.
        PlvCell c{.label = QStringLiteral("INTENSITY"), .intensity = true};
        const std::optional<QString> band = PlayerListItemText::intensity(d.session_intensity);
        const int lh = plvTextSize(plvCellLabelStyle(), c.label, scale).height();
        if (band) {
            c.value = *band;
            // A band other than RED and AMBER is drawn green.
            c.tone = *band == QStringLiteral("RED") ? KvColor::red : *band == QStringLiteral("AMBER") ? KvColor::amber : KvColor::green;
            // 20 is the pill's height in plvPillSize; the 2 is the gap under the label that
            // plvPaintCell leaves as well.
            c.size = QSize(76, lh + 2 + 20);
        } else {
            c.size = QSize(76, lh + 2 + plvTextSize(plvCellValueStyle(), kViewDash, scale).height());
        }
        out.push_back(c);
    }
    std::optional<QString> pod;
    // The name of the linked pod wins over the label typed for the row. When both are missing or
    // empty the cell shows the dash.
    if (d.pod && plvHasText(d.pod->name)) pod = d.pod->name->toUpper();
    else if (plvHasText(d.pod_label)) pod = d.pod_label->toUpper();
    add(QStringLiteral("POD"), pod, std::nullopt, true);
    return out;
}

void plvPaintCell(QPainter& p, const KvTokens& t, const PlvCell& c, const QRect& r, double scale) {
    const QSize ls = plvTextSize(plvCellLabelStyle(), c.label, scale);
    plvDrawText(p, QRect(r.left(), r.top(), r.width(), ls.height()), plvCellLabelStyle(), t.inkSubtle, c.label, scale);
    // The same 2 px gap as in the size computed by plvMetricCells.
    const int y = r.top() + ls.height() + 2;
    if (c.intensity) {
        if (c.value.isEmpty()) {
            plvDrawText(p, QRect(r.left(), y, r.width(), r.bottom() + 1 - y), plvCellValueStyle(), t.inkSubtle, kViewDash, scale);
            return;
        }
        plvPaintPill(p, t, QRect(QPoint(r.left(), y), plvPillSize(c.value, scale)), c.value, c.tone, 0.12, scale);
        return;
    }
    const TextStyle vStyle = c.monospace ? plvPodValueStyle() : plvCellValueStyle();
    const bool present = !c.value.isEmpty();
    const QSize vs = plvTextSize(vStyle, present ? c.value : kViewDash, scale);
    // QRect::bottom() is the last pixel inside, so the true lower edge is one more. Value and unit
    // both stand on it, which lines up texts of different heights.
    const int bottom = r.bottom() + 1;
    plvDrawText(p, QRect(r.left(), bottom - vs.height(), vs.width(), vs.height()), vStyle, present ? t.ink : t.inkSubtle,
             present ? c.value : kViewDash, scale);
    if (present && c.unit) {
        const QSize us = plvTextSize(plvUnitStyle(), *c.unit, scale);
        plvDrawText(p, QRect(r.left() + vs.width() + 3, bottom - us.height(), us.width(), us.height()), plvUnitStyle(), t.inkMuted, *c.unit, scale);
    }
}

// The text column's lines: name, position, time window.
struct PlvTextColumn {
    QString name{};
    std::optional<QString> position{};
    std::optional<QString> time{};
    // Filled in by plvTextColumn. The heights of a missing position or time stay 0, and the gap
    // before them is left out too.
    int nameH = 0, positionH = 0, timeH = 0, timeW = 0;
    int height() const {
        // A name 17 high with position and time of 13 each gives 17 + 2 + 13 + 2 + 13 = 47.
        int h = nameH;
        if (position) h += 2 + positionH;
        if (time) h += 2 + timeH;
        return h;
    }
    // The narrowest it may be: the name may shorten, the time window may not.
    int minWidth() const { return std::max({96, 40, position ? 20 : 0, time ? 11 + 4 + timeW : 0}); }
};

PlvTextColumn plvTextColumn(const PlayerListItem& item, double scale) {
    const PlayerListItemInput& in = item.input();
    PlvTextColumn c{.name = in.player.displayName};
    c.nameH = plvTextSize(plvNameStyle(), c.name, scale).height();
    if (const auto pos = item.effectivePosition(); plvHasText(pos)) {
        c.position = pos->toUpper();
        c.positionH = plvTextSize(plvPositionStyle(), *c.position, scale).height();
    }
    // The time window is derived from the session data, so hasData guards the access to it.
    if (in.player.hasData()) {
        if (const auto range = PlayerListItemText::timeRange(in.session, &*in.player.sessionData, in.player.playerId)) {
            c.time = *range;
            const QSize s = plvTextSize(plvTimeStyle(), *range, scale);
            c.timeW = s.width();
            // At least the 11 px of the clock icon that is drawn in the same line.
            c.timeH = std::max(11, s.height());
        }
    }
    return c;
}

// Where everything of a row goes, for a row box of a width.
struct PlvRowGeometry {
    PlvTextColumn text;
    // Relative to the top left of the row box; paint translates the painter and quickActionsBox
    // translates the result. status stays empty when the row has no status or its cells go below.
    QRect avatar, textBox, actions, status;
    std::vector<PlvCell> cells;
    // Runs parallel to cells: the box at an index belongs to the cell at that index.
    std::vector<QRect> cellBoxes;
    bool below = false;
    int height = kPlvMinRow;
};

// Picks the status first, then the row's height, and only then places the boxes, because they are
// centred in that height. Metrics, sync progress and badge are tested in this order and exclude
// each other.
PlvRowGeometry plvLayoutRow(const PlayerListItem& item, int width, double scale) {
    PlvRowGeometry g;
    g.text = plvTextColumn(item, scale);
    const PlayerListItemInput& in = item.input();
    const bool metrics = item.showsMetrics();
    QSize status;
    int lineW = 0, lineH = 0;
    if (metrics) {
        g.cells = plvMetricCells(in, scale);
        for (size_t i = 0; i < g.cells.size(); ++i) {
            // The gap comes before every cell but the first, so seven cells have six gaps.
            lineW += g.cells[i].size.width() + (i ? kPlvCellGap : 0);
            lineH = std::max(lineH, g.cells[i].size.height());
        }
        // The fixed parts and 150 for the text make 284, unless the text needs more than 150. With
        // all cells at their smallest the line is 516 plus 60 for the gaps, 576, so the metrics
        // stay beside the name from a width of 860 on.
        const int wideNeeded = kPlvLeft + kPlvRight + kPlvAvatar + kPlvGap + std::max(kPlvTextComfort, g.text.minWidth()) + kPlvGap + lineW + kPlvGap + kPlvActions;
        g.below = width < wideNeeded;
        // With the cells below, the status stays empty and the text on the first line gets that
        // room.
        if (!g.below) status = QSize(lineW, lineH);
    } else if (item.showsSyncProgress()) {
        // The stage text, a gap of 6 and a bar 3 high; paint places the bar by the same numbers.
        status = QSize(140, plvTextSize(plvStageStyle(), in.syncProgress->stageLabel().toUpper(), scale).height() + 6 + 3);
    } else if (const auto b = item.badge()) {
        status = plvPillSize(b->text, scale);
    }

    // The first line: avatar, text, status, actions.
    const int lineTop = std::max({kPlvAvatar, g.text.height(), status.height(), kPlvActions});
    int belowH = 0;
    // Holds cell indexes and not cells, so that the boxes can later be written back in the order
    // of cells.
    std::vector<std::vector<size_t>> lines;
    const int belowLeft = kPlvLeft + kPlvAvatar + kPlvGap, belowW = std::max(0, width - belowLeft - kPlvRight);
    if (g.below) {
        lines.emplace_back();
        int w = 0;
        for (size_t i = 0; i < g.cells.size(); ++i) {
            const int cw = g.cells[i].size.width();
            // Wraps when the next cell no longer fits. With 200 available and cells of 70, two
            // take 150 and a third would need 230, so it starts a new line. The first cell of a
            // line is taken even when it is too wide, so no line stays empty.
            if (!lines.back().empty() && w + kPlvCellGap + cw > belowW) {
                lines.emplace_back();
                w = 0;
            }
            // The gap depends on whether the line is still empty, so the width has to be added
            // before the index is pushed.
            w += (lines.back().empty() ? 0 : kPlvCellGap) + cw;
            lines.back().push_back(i);
        }
        for (const auto& line : lines) {
            int h = 0;
            for (size_t i : line) h = std::max(h, g.cells[i].size.height());
            belowH += h + kPlvCellLineGap;
        }
        // Each line added a gap after itself; the one after the last line is taken off again.
        belowH -= kPlvCellLineGap;
    }
    // Avatar and margins alone need 10 + 36 + 10 = 56, so the minimum of 64 applies; a text column
    // of 47 raises the row to 67.
    g.height = std::max(kPlvMinRow, kPlvTop + lineTop + (g.below ? kPlvBelowGap + belowH : 0) + kPlvBottom);
    const int top = kPlvTop;
    // The height in which the first line is centred. With the cells beside the name it is the
    // whole inner height, 44 in a row of 64; with the cells below it is the first line's own
    // height, so avatar and text stay above them.
    const int a = g.below ? lineTop : g.height - kPlvTop - kPlvBottom;

    const int right = width - kPlvRight;
    g.actions = QRect(right - kPlvActions, top + (a - kPlvActions) / 2, kPlvActions, kPlvActions);
    // Places the boxes from the right edge inwards; textRight is how far the text may reach.
    int textRight = g.actions.left() - kPlvGap;
    if (!status.isEmpty()) {
        g.status = QRect(textRight - status.width(), top + (a - status.height()) / 2, status.width(), status.height());
        textRight = g.status.left() - kPlvGap;
    }
    g.avatar = QRect(kPlvLeft, top + (a - kPlvAvatar) / 2, kPlvAvatar, kPlvAvatar);
    const int textLeft = kPlvLeft + kPlvAvatar + kPlvGap;
    // Never narrower than the text's minimum, even when less room is left. That minimum is 96, or
    // more for a long time window: one of 90 needs 11 + 4 + 90 = 105.
    g.textBox = QRect(textLeft, top, std::max(g.text.minWidth(), textRight - textLeft), a);

    if (metrics && !g.below) {
        int x = g.status.left();
        for (const PlvCell& c : g.cells) {
            // Cells differ in height, so each one is centred on the tallest.
            g.cellBoxes.push_back(QRect(QPoint(x, g.status.top() + (lineH - c.size.height()) / 2), c.size));
            x += c.size.width() + kPlvCellGap;
        }
    } else if (g.below) {
        // Sized before the loop because the boxes are written by cell index and not appended.
        g.cellBoxes.resize(g.cells.size());
        int y = top + lineTop + kPlvBelowGap;
        for (const auto& line : lines) {
            int h = 0;
            for (size_t i : line) h = std::max(h, g.cells[i].size.height());
            int x = belowLeft;
            for (size_t i : line) {
                const QSize s = g.cells[i].size;
                g.cellBoxes[i] = QRect(QPoint(x, y + (h - s.height()) / 2), s);
                x += s.width() + kPlvCellGap;
            }
            y += h + kPlvCellLineGap;
        }
    }
    return g;
}

// Scale 1 without a widget or without a theme manager, so sizes can be computed before the view
// has its place in a window.
double plvScaleOf(const QWidget* w) {
    const ThemeManager* m = w ? ThemeManager::of(w) : nullptr;
    return m ? m->textScaler().factor : 1.0;
}

} // namespace

// ---- delegate -------------------------------------------------------------------------------

QRect PlayerListDelegate::rowBox(const QRect& itemRect, int row) { return itemRect.adjusted(0, row > 0 ? 1 : 0, 0, 0); }

bool PlayerListDelegate::metricsBelow(const PlayerListItem& item, int width, double textScale) {
    return plvLayoutRow(item, width, textScale).below;
}

int PlayerListDelegate::rowHeight(const PlayerListItem& item, int width, double textScale) {
    return plvLayoutRow(item, width, textScale).height;
}

QRect PlayerListDelegate::quickActionsBox(const PlayerListItem& item, const QRect& box, double textScale) {
    // The layout works in row coordinates; the shift gives the button in the coordinates of the
    // given box.
    return plvLayoutRow(item, box.width(), textScale).actions.translated(box.topLeft());
}

QSize PlayerListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast is unchecked, so the delegate may only be used with a PlayerListModel.
    const auto* model = static_cast<const PlayerListModel*>(index.model());
    // The viewport's width is the one rows are painted in, so wrapping is decided for the same
    // width here as in paint.
    const int width = option.widget ? static_cast<const QAbstractItemView*>(option.widget)->viewport()->width() : option.rect.width();
    // Every row but the first has a separator line of 1 px on top. rowBox takes it off again, and
    // contentHeight and dataChanged add it too, so these places have to agree.
    return QSize(width, rowHeight(model->item(index.row()), width, plvScaleOf(option.widget)) + (index.row() > 0 ? 1 : 0));
}

void PlayerListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Null when another kind of widget uses the delegate; hover, focus ring and animation are then
    // left out.
    const auto* view = qobject_cast<const PlayerListView*>(option.widget);
    const auto* model = static_cast<const PlayerListModel*>(index.model());
    const PlayerListItem& item = model->item(index.row());
    const PlayerListItemInput& in = item.input();
    const KvTokens& t = KvTokens::of(option.widget);
    const double scale = plvScaleOf(option.widget);
    const int row = index.row();
    const QRect box = rowBox(option.rect, row);
    QPainter& p = *painter;
    p.save();
    if (row > 0) p.fillRect(QRect(option.rect.left(), option.rect.top(), option.rect.width(), 1), t.line);
    // From here on the drawing uses row coordinates, as plvLayoutRow returns them.
    p.translate(box.topLeft());
    const PlvRowGeometry g = plvLayoutRow(item, box.width(), scale);
    const QRect local(0, 0, box.width(), box.height());

    const bool hovered = view && view->hoveredRow() == row;
    const QColor tint = t.isDark() ? withOpacity(QColor(Qt::white), 0.03) : withOpacity(QColor(Qt::black), 0.02);
    if (hovered) p.fillRect(local, tint);
    if (view && view->showsFocusRing(row)) KvPaint::focusRing(p, QRectF(local).adjusted(2, 2, -2, -2), 4, t.accent);

    // The initials square; while the player's segments are applied a veil and a spinner cover it.
    {
        // A save of its own keeps the antialiasing to the avatar.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const bool applying = item.isApplying();
        const QColor border = applying ? KvTheme::of(option.widget).colorScheme.primary : t.lineStrong;
        KvPaint::box(p, g.avatar, 4, t.raised2, border, applying ? 1.5 : 1);
        if (!applying) {
            plvDrawText(p, g.avatar, plvInitialsStyle(), t.readable(t.ink, t.raised2), PlayerListItemText::initials(in.player.displayName), scale,
                     Qt::AlignCenter);
        } else {
            // Inset by the width of the border, so that the veil leaves the border at full colour.
            p.fillRect(QRectF(g.avatar).adjusted(1.5, 1.5, -1.5, -1.5), withOpacity(t.background, 0.7));
            // 10 on each side centres the 16 px spinner in the 36 px avatar.
            paintSpinner(p, QRectF(g.avatar.left() + 10, g.avatar.top() + 10, 16, 16), 2, t.accent, view ? view->animationPhase(1333) : 0);
        }
        p.restore();
    }

    // Name, position and the time window; fixed lines share the spare height around them, the
    // time window's line takes it.
    {
        const PlvTextColumn& c = g.text;
        const QRect& r = g.textBox;
        // The number of lines shown; the spare height is shared out as one gap before, between and
        // after them.
        int n = 1 + (c.position ? 1 : 0) + (c.time ? 1 : 0);
        int extra = 0, timeH = c.timeH;
        const int spare = r.height() - c.height();
        // With a time window its line takes up the spare height. Otherwise name and position share
        // it: 12 px spare for two lines gives three gaps of 4.
        if (c.time) timeH += std::max(0, spare);
        else if (spare > 0) extra = spare / (n + 1);
        int y = r.top() + extra;
        plvDrawText(p, QRect(r.left(), y, r.width(), c.nameH), plvNameStyle(), t.ink, c.name, scale, Qt::AlignLeft | Qt::AlignVCenter, true);
        y += c.nameH + 2 + extra;
        if (c.position) {
            plvDrawText(p, QRect(r.left(), y, r.width(), c.positionH), plvPositionStyle(), t.inkMuted, *c.position, scale,
                     Qt::AlignLeft | Qt::AlignVCenter, true);
            y += c.positionH + 2 + extra;
        }
        if (c.time) {
            paintKvIcon(p, QRectF(r.left(), y + (timeH - 11) / 2, 11, 11), KvIcon::material(MaterialIcons::schedule), 11, t.inkMuted);
            const QSize s = plvTextSize(plvTimeStyle(), *c.time, scale);
            // Starts behind the icon's 11 px and a gap of 4, the same sum that the column's
            // minimum width uses.
            plvDrawText(p, QRect(r.left() + 15, y + (timeH - s.height()) / 2, s.width(), s.height()), plvTimeStyle(), t.inkMuted, *c.time, scale);
        }
    }

    // The status column: the sync's stage and bar, a badge or the metric cells.
    if (item.showsSyncProgress()) {
        const QString stage = in.syncProgress->stageLabel().toUpper();
        const int sh = plvTextSize(plvStageStyle(), stage, scale).height();
        plvDrawText(p, QRect(g.status.left(), g.status.top(), g.status.width(), sh), plvStageStyle(), t.readable(t.accent, t.background), stage,
                 scale, Qt::AlignRight | Qt::AlignVCenter, true);
        const QRectF bar(g.status.left(), g.status.top() + sh + 6, g.status.width(), 3);
        p.fillRect(bar, t.lineStrong);
        const double fraction = in.syncProgress->progress;
        // Progress above 0 fills its part of the bar and is capped at the full width. At 0 or
        // below the amount is unknown and a segment runs instead; the same test decides whether
        // the animation has to run.
        if (fraction > 0) {
            p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * std::min(1.0, fraction), bar.height()), t.accent);
        } else {
            // A running segment, clipped to the bar.
            const double w = bar.width() * 0.3;
            const double phase = view ? view->animationPhase(1200) : 0;
            p.save();
            p.setClipRect(bar);
            // The segment enters from outside the bar and leaves on the other side: on a bar of
            // 140 it is 42 wide and its left edge goes from -42 to 140.
            p.fillRect(QRectF(bar.left() - w + (bar.width() + w) * phase, bar.top(), w, bar.height()), t.accent);
            p.restore();
        }
    } else if (const auto b = item.badge()) {
        // The layout tests sync progress before the badge as well; with another order here the
        // status box would have the wrong size.
        plvPaintPill(p, t, g.status, b->text, b->tone, 0.10, scale);
    } else {
        // Rows without metrics have no cells, so nothing is drawn for them.
        for (size_t i = 0; i < g.cells.size(); ++i) plvPaintCell(p, t, g.cells[i], g.cellBoxes[i], scale);
    }

    // The actions button of the hovered row.
    if (hovered) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // A row is hovered only when there is a view, so the pointer needs no check here.
        if (view->quickActionsHot()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.ink, 0.08));
            p.drawEllipse(QRectF(g.actions));
        }
        paintKvIcon(p, g.actions, KvIcon::material(kViewIconMoreVert), 18, t.inkMuted);
        p.restore();
    }
    p.restore();
}

// ---- view -----------------------------------------------------------------------------------

PlayerListView::PlayerListView(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("playerList"));
    setAccessibleName(QStringLiteral("Players"));
    setFrameShape(QFrame::NoFrame);
    // The view is always as tall as its rows, so it does not scroll by itself.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row heights depend on the text and on whether the metrics wrap, so Qt must not take the
    // first row's size for all.
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Without tracking, move events come only while a button is held and hovering would go
    // unnoticed.
    viewport()->setMouseTracking(true);
    viewport()->setFocusProxy(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setItemDelegate(new PlayerListDelegate(this));
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1000);
    // Runs until updateAnimation stops it. Its value is not used: it only triggers repaints, while
    // animationPhase takes the phase from the clock.
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, viewport(), [this] {
        // Only the rows with a running bar or spinner repaint.
        if (!model_) return;
        for (int r = 0; r < model_->rowCount(); ++r) {
            const PlayerListItem& item = model_->item(r);
            // The same condition as in updateAnimation; a row kind added to one has to be added to
            // the other, or it stands still.
            if (item.isApplying() || (item.showsSyncProgress() && item.input().syncProgress->progress <= 0))
                viewport()->update(visualRect(model_->index(r)));
        }
    });
}

void PlayerListView::setPlayerModel(PlayerListModel* model) {
    // Set before setModel, because that call ends in reset(), which already measures the rows
    // through model_.
    model_ = model;
    setModel(model);
    fitHeight();
    updateAnimation();
}

double PlayerListView::textScale() const { return plvScaleOf(this); }

bool PlayerListView::showsMetricsBelow(int row) const {
    // rowRect gives an invalid box without a model or for a row out of range, so the model is not
    // touched in those cases.
    const QRect box = rowRect(row);
    return box.isValid() && PlayerListDelegate::metricsBelow(model_->item(row), box.width(), textScale());
}

double PlayerListView::animationPhase(int periodMs) const {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // From 0 up to just below 1: with a period of 1200 ms and a remainder of 300 it is 0.25. Rows
    // with the same period move in step, since they read the same clock.
    return double(now % periodMs) / periodMs;
}

QRect PlayerListView::rowRect(int row) const {
    if (!model_ || row < 0 || row >= model_->rowCount()) return {};
    // In viewport coordinates and without the separator line.
    return PlayerListDelegate::rowBox(visualRect(model_->index(row)), row);
}

QRect PlayerListView::quickActionsRect(int row) const {
    const QRect box = rowRect(row);
    return box.isValid() ? PlayerListDelegate::quickActionsBox(model_->item(row), box, textScale()) : QRect();
}

int PlayerListView::rowAt(QPoint pos) const {
    const QModelIndex i = indexAt(pos);
    // The separator lies outside the row box, so a point on it belongs to no row.
    return i.isValid() && rowRect(i.row()).contains(pos) ? i.row() : -1;
}

void PlayerListView::setCurrentRow(int row) {
    if (model_ && row >= 0 && row < model_->rowCount()) setCurrentIndex(model_->index(row));
}

int PlayerListView::contentHeight(int width) const {
    if (!model_ || width <= 0) return 0;
    int h = 0;
    // Counts the separators as sizeHint does: two rows of 64 give 129.
    for (int r = 0; r < model_->rowCount(); ++r) h += PlayerListDelegate::rowHeight(model_->item(r), width, textScale()) + (r > 0 ? 1 : 0);
    return h;
}

void PlayerListView::fitHeight() {
    // Before the first layout the viewport may have no width yet; the view's own width is used
    // then.
    const int h = contentHeight(viewport()->width() > 0 ? viewport()->width() : width());
    // Setting the height causes a resize, and resizeEvent calls this again; the comparison ends
    // that circle once the height is right.
    if (h != height()) setFixedHeight(h);
    updateGeometry();
}

// Assumes 800 while the view has no width, so that a layout can ask for a height before the first
// show.
QSize PlayerListView::sizeHint() const { return QSize(QListView::sizeHint().width(), contentHeight(width() > 0 ? width() : 800)); }
QSize PlayerListView::minimumSizeHint() const { return QSize(0, 0); }

// Keeps the timer running only while a row has something to move. Without a model the loop is
// skipped and the timer stops.
void PlayerListView::updateAnimation() {
    bool running = false;
    for (int r = 0; model_ && r < model_->rowCount() && !running; ++r) {
        const PlayerListItem& item = model_->item(r);
        running = item.isApplying() || (item.showsSyncProgress() && item.input().syncProgress->progress <= 0);
    }
    if (running && animation_->state() != QAbstractAnimation::Running) animation_->start();
    else if (!running) animation_->stop();
}

void PlayerListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A row whose height changes moves the rows below it.
    bool moved = false;
    // visualRect still has the height from the last layout, so comparing it with the new height
    // tells whether the rows have to be laid out again.
    for (int r = topLeft.row(); r <= bottomRight.row() && !moved; ++r)
        moved = visualRect(model_->index(r)).height() != PlayerListDelegate::rowHeight(model_->item(r), viewport()->width(), textScale()) + (r > 0 ? 1 : 0);
    if (moved) scheduleDelayedItemsLayout();
    // The new data can give the hovered row another primary action; setHovered sets the cursor
    // again even when the row is the same.
    if (hovered_ >= topLeft.row() && hovered_ <= bottomRight.row()) setHovered(hovered_, overActions_);
    fitHeight();
    updateAnimation();
}

void PlayerListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    fitHeight();
    updateAnimation();
}

void PlayerListView::reset() {
    QListView::reset();
    // Row numbers kept from before the reset may now mean other players, so the hover and a
    // half-finished click are dropped.
    hovered_ = -1;
    pressed_ = -1;
    fitHeight();
    updateAnimation();
}

void PlayerListView::resizeEvent(QResizeEvent* e) {
    QListView::resizeEvent(e);
    // The width decides whether the metrics wrap, so a resize can change the height of each row.
    scheduleDelayedItemsLayout();
    fitHeight();
}

void PlayerListView::setHovered(int row, bool overActions) {
    // The viewport repaints only on a change, since this is called for every mouse move; the
    // cursor is set each time.
    if (row != hovered_ || overActions != overActions_) {
        hovered_ = row;
        overActions_ = overActions;
        viewport()->update();
    }
    const bool clickable =
        row >= 0 && (overActions || model_->item(row).primaryAction() != PlayerListItem::PrimaryAction::none);
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PlayerListView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos);
    setHovered(row, row >= 0 && quickActionsRect(row).contains(pos));
}

bool PlayerListView::viewportEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::Leave: setHovered(-1, false); break;
    case QEvent::ToolTip: {
        const QPoint pos = static_cast<QHelpEvent*>(e)->pos();
        const int row = rowAt(pos);
        if (showsQuickActions(row) && quickActionsRect(row).contains(pos)) QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), quickActionsToolTip(), viewport());
        else QToolTip::hideText();
        // Handled here in both cases, so the base class does not look for an item's own tooltip.
        return true;
    }
    default: break;
    }
    return QListView::viewportEvent(e);
}

void PlayerListView::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos);
    setHovered(row, row >= 0 && quickActionsRect(row).contains(pos));
    // Remembered for the release: only a left press and release on the same row count as a click.
    pressed_ = e->button() == Qt::LeftButton ? row : -1;
    if (row >= 0 && e->button() == Qt::LeftButton) {
        // A click takes the focus ring away; moving by key brings it back.
        keyboardFocus_ = false;
        // Done by hand because the base class's press handling is not called.
        selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    }
    e->accept();
}

// Qt reports the second press of a double click here and not as a press. Treated as one, it sets
// pressed_, so the release after it counts as a click too.
void PlayerListView::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void PlayerListView::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int row = rowAt(pos);
    const bool click = e->button() == Qt::LeftButton && row >= 0 && row == pressed_;
    // Cleared before the click is handled, so a stray later release cannot activate the row again.
    pressed_ = -1;
    if (!click) return;
    if (showsQuickActions(row) && quickActionsRect(row).contains(pos)) {
        const QRect button = quickActionsRect(row);
        // bottomLeft() is the last pixel row of the button, so one more puts the menu directly
        // under it.
        showContextMenu(row, viewport()->mapToGlobal(button.bottomLeft() + QPoint(0, 1)));
        return;
    }
    activate(row);
}

void PlayerListView::contextMenuEvent(QContextMenuEvent* e) {
    const int row = rowAt(e->pos());
    if (row < 0) return;
    showContextMenu(row, e->globalPos());
    e->accept();
}

void PlayerListView::keyPressEvent(QKeyEvent* e) {
    const int row = currentRow();
    const auto menuAt = [&] {
        const QRect r = rowRect(row);
        // For a menu opened by key: just under the row, starting 220 px left of its right edge, so
        // at 380 in a row 600 wide.
        showContextMenu(row, viewport()->mapToGlobal(QPoint(r.right() + 1 - 220, r.bottom() + 1)));
    };
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row >= 0) activate(row);
        // Returns without a current row as well, so these keys do not reach the base class.
        return;
    case Qt::Key_Menu:
        if (row >= 0) menuAt();
        return;
    case Qt::Key_F10:
        // Only with Shift; a plain F10 goes on to the base class.
        if ((e->modifiers() & Qt::ShiftModifier) && row >= 0) {
            menuAt();
            return;
        }
        break;
    default: break;
    }
    QListView::keyPressEvent(e);
    // The base class moves the current row on arrow keys. The ring appears only when the row did
    // change, so other keys do not bring it up.
    if (currentRow() != row) {
        keyboardFocus_ = true;
        viewport()->update();
    }
}

// Focus by Tab, Backtab or shortcut shows the ring, focus by mouse does not.
void PlayerListView::focusInEvent(QFocusEvent* e) {
    // A window or popup handing the focus back keeps the ring as it was.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason || e->reason() == Qt::ShortcutFocusReason;
    QListView::focusInEvent(e);
    viewport()->update();
}

void PlayerListView::focusOutEvent(QFocusEvent* e) {
    // The counterpart of focusInEvent: when only the window or a popup takes the focus, the ring
    // is remembered for its return.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) keyboardFocus_ = false;
    QListView::focusOutEvent(e);
    viewport()->update();
}

bool PlayerListView::event(QEvent* e) {
    // The theme manager is looked up through the view itself, so the lookup is repeated when the
    // view is shown or gets another parent.
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) connectTheme();
    return QListView::event(e);
}

void PlayerListView::connectTheme() {
    ThemeManager* m = ThemeManager::of(this);
    // Show events repeat; without this check each one would add another connection and the handler
    // would run several times per theme change.
    if (m == themeSource_) return;
    if (themeSource_) disconnect(themeSource_, nullptr, this, nullptr);
    themeSource_ = m;
    if (m)
        connect(m, &ThemeManager::themeChanged, this, [this] {
            scheduleDelayedItemsLayout(); // the text scale may have changed
            fitHeight();
            viewport()->update();
        });
}

PlayerListMenu* PlayerListView::showContextMenu(int row, QPoint globalPos) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return nullptr;
    // Only one menu is open at a time; a new one closes the one before.
    if (menu_) menu_->close();
    menu_ = PlayerListMenu::open(this, model_->item(row).menuEntries(), globalPos);
    // The player's id is kept and not the row. The row is looked up again on the choice, and when
    // the player has left the list the choice is dropped.
    const QString playerId = model_->item(row).input().player.playerId;
    connect(menu_, &PlayerListMenu::chosen, this, [this, playerId](const QString& key) {
        // The rows may have changed while the menu was open.
        if (const int r = model_->rowOfPlayer(playerId); r >= 0) handleMenuAction(r, key);
    });
    return menu_;
}

void PlayerListView::handleMenuAction(int row, const QString& key) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return;
    // A key that matches none of these is ignored.
    if (key == QStringLiteral("resync")) emit syncRequested(row);
    else if (key == QStringLiteral("reassign")) emit reassignPodRequested(row);
    else if (key == QStringLiteral("set_position")) emit setPositionRequested(row);
    else if (key == QStringLiteral("set_starter")) emit setLineupRequested(row, true);
    else if (key == QStringLiteral("set_sub")) emit setLineupRequested(row, false);
    else if (key == QStringLiteral("clear_lineup")) emit setLineupRequested(row, std::nullopt);
    else if (key == QStringLiteral("clear_data")) {
        // Asked again at this point because the permission may have changed since the menu was
        // built.
        if (model_->item(row).input().canClearData) emit clearDataRequested(row);
    } else if (key == QStringLiteral("remove")) emit removeRequested(row);
}

void PlayerListView::activate(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return;
    // Mouse clicks and Return, Enter or Space all end here, so a row does the same for both; the
    // item decides whether that is opening, syncing or nothing.
    switch (model_->item(row).primaryAction()) {
    case PlayerListItem::PrimaryAction::tap: emit tapped(row); break;
    case PlayerListItem::PrimaryAction::sync: emit syncRequested(row); break;
    case PlayerListItem::PrimaryAction::none: break;
    }
}

} // namespace kv
