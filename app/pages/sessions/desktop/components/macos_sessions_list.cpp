/*
 * Splits a run of sessions into month blocks and shows them as a two-level tree, months on top and
 * their sessions beneath, handing clicks and keys on through two callbacks. New data runs from
 * setSessions through groupSessionsByMonth into SessionsListModel::setGroups, which turns the
 * difference into row steps instead of a reset. A month's index carries internalId 0, a session's
 * the id of its month; the view itself counts sessions by one flat row number across the months.
 * Painting goes from drawRow, which decides hover and focus, to the delegate. The flat rows are
 * pointers into the groups, so reindex has to follow each change that moves sessions in memory.
 */
#include "app/pages/sessions/desktop/components/macos_sessions_list.h"
#include "app/config/metric_catalog.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/session_figures.h"
#include "app/theme/kv/kv_theme.h"
#include "app/theme/kv/theme_manager.h"
#include "app/utils/date_text.h"
#include "platform/base/clock.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>
#include <cmath>

namespace kv {

namespace {

// Pixel sizes shared by the delegate's sizeHint and painting and by the view's measure and
// rowRect, so a change here reaches layout and hit testing together.
constexpr int kListMonthHeader = 40;
constexpr int kListColumnHeader = 32;
constexpr int kListRow = 64;
// Stands above every month but the first, and once more below the last session together with
// kListEndGap.
constexpr int kListGroupGap = 24;
constexpr int kListEndGap = 32;
constexpr int kListInset = 24;
constexpr int kListColumnGap = 14;

// Monday first, to be indexed with weekday() - 1.
const char* const kListWeekdays[] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};

// The start time wins over the plain date, and both are turned to local time before a day or month
// is read. A start at 23:30 UTC on 31 March is 1 April at UTC+2, so the row goes into April and
// shows 01. Grouping and paintRow both ask here, which keeps a row's day in step with its month
// header.
std::optional<DateTime> listKeyDate(const SessionModel& s) {
    if (s.start_time) return s.start_time->toLocal();
    if (s.date) return s.date->toLocal();
    return std::nullopt;
}

// Lower case because sessionTypeColor compares with lower-case names; a missing activity becomes
// an empty type.
QString listType(const SessionModel& s) { return s.activity.value_or(QString()).toLower(); }

// Column boxes of one line from left to right: date, type, name, synced, players, load,
// intensity, arrow.
std::array<QRectF, 8> listColumns(double width, double top, double height) {
    // The 0 holds the place of the name column, which takes what the others leave.
    const double fixed[] = {56, 90, 0, 90, 80, 112, 100, 24};
    double used = 2 * kListInset + 7 * kListColumnGap;
    for (double f : fixed) used += f;
    // The name stops shrinking at 80, which is reached at a line width of 778.
    const double name = std::max(80.0, width - used);
    std::array<QRectF, 8> out;
    double x = kListInset;
    for (int i = 0; i < 8; ++i) {
        const double w = i == 2 ? name : fixed[i];
        out[size_t(i)] = QRectF(x, top, w, height);
        x += w + kListColumnGap;
    }
    return out;
}

TextStyle listMono(double size, int weight = 600, double spacing = 1.0) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = spacing});
}

// Tabular figures give each digit the same width, so numbers line up from row to row.
TextStyle listFigures(double size, int weight = 700) {
    return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

// The style comes by value so that the colour can be set on the copy. Text wider than its box ends
// in an ellipsis, which is why callers that measure first pass a box slightly wider than the text.
void listDraw(QPainter& p, const QRectF& r, TextStyle style, const QColor& color, const QString& text,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, double scale = 1.0) {
    style.color = color;
    KvText::draw(p, r, style, text, {.alignment = align, .ellipsis = true, .textScale = scale});
}

// A chip or pill: the colour at 12 % fill and 55 % border, the label in the colour; with a dot
// before the label for the intensity pill.
void listChip(QPainter& p, const QRectF& cell, const KvTokens& t, const QString& label, const QColor& color, const QColor& behind,
              bool dot, double scale) {
    const TextStyle style = listMono(10, 700, 0.8);
    const double textW = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
    // 8 pixels of padding on each side, plus 12 for the dot (6 wide, then 6 of space). A label 40
    // wide gives a chip of 56, or 68 with a dot; a chip wider than its cell is cut to the cell and
    // its label elided.
    const double w = std::min(cell.width(), textW + 16 + (dot ? 12 : 0));
    const QRectF chip(cell.left(), cell.center().y() - 11, w, 22);
    KvPaint::box(p, chip, 4, withOpacity(color, 0.12), withOpacity(color, 0.55));
    // The box fill is translucent, so the label's ink is chosen against the colour that is really
    // seen: 12 % of the chip colour over what lies behind it. A caller must therefore pass the
    // row's current fill, which differs under the mouse.
    const QColor fill = mixColor(behind, color, 0.12);
    const QColor ink = t.readable(color, fill);
    QRectF text = chip.adjusted(8, 0, -8, 0);
    if (dot) {
        p.fillRect(QRectF(text.left(), chip.center().y() - 3, 6, 6), color);
        text.adjust(12, 0, 0, 0);
    }
    listDraw(p, text, style, ink, label, dot ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter, scale);
}

} // namespace

QString SessionMonthGroup::monoLabel() const {
    return formatMonth(month).toUpper();
}

// Compares each session with the last group only, so the input has to keep the sessions of a month
// next to each other; nothing is sorted here. March, March, February gives two groups, while
// March, February, March would give three, two of them with the same month key. Within a group the
// sessions keep their incoming order.
std::vector<SessionMonthGroup> groupSessionsByMonth(const std::vector<SessionModel>& sessions, const DateTime& now) {
    std::vector<SessionMonthGroup> groups;
    for (const SessionModel& s : sessions) {
        // A session without a start time or date is filed under the current month; its row still
        // shows a dash, as paintRow asks listKeyDate again without this fallback.
        const DateTime key = listKeyDate(s).value_or(now.toLocal());
        const DateTime month = DateTime::local(key.year(), key.month(), 1);
        if (groups.empty() || !(groups.back().month == month)) groups.push_back({month, {}});
        groups.back().sessions.push_back(s);
    }
    return groups;
}

QString formatSessionLoad(std::optional<double> loadSum, int64_t playersWithData) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sums. The empty result is what paintRow draws as a dash.
    if (!loadSum || !(*loadSum > 0)) return {};
    return metricText(metricDef(QStringLiteral("player_load")), SessionFigures::perPlayer(*loadSum, playersWithData), {});
}

// Expects the type in lower case, as listType returns it. lineStrong is the answer for an unknown
// type, and sessionTypeChip recognises it as such, so a known type must not be given that colour.
KvColor sessionTypeColor(const QString& type) {
    if (type == QLatin1String("match")) return KvColor::red;
    if (type == QLatin1String("training")) return KvColor::amber;
    if (type == QLatin1String("recovery")) return KvColor::green;
    if (type == QLatin1String("trial")) return KvColor::blue;
    return KvColor::lineStrong;
}

std::pair<QString, KvColor> sessionTypeChip(const QString& type) {
    const KvColor c = sessionTypeColor(type);
    if (c != KvColor::lineStrong) return {type.toUpper(), c};
    // An unknown type keeps its own name in muted ink, and a session without a type gets a dash.
    return {type.isEmpty() ? QStringLiteral("—") : type.toUpper(), KvColor::inkMuted};
}

// Two vocabularies meet here: " high " is trimmed and upper-cased to HIGH and shown as RED, just
// like "red". inkSubtle doubles as the sign for no known intensity; paintRow tests for it to draw
// a bare dash instead of a pill.
std::pair<QString, KvColor> sessionIntensityPill(const std::optional<QString>& intensity) {
    const QString v = intensity.value_or(QString()).trimmed().toUpper();
    if (v == QLatin1String("RED") || v == QLatin1String("HIGH")) return {QStringLiteral("RED"), KvColor::red};
    if (v == QLatin1String("AMBER") || v == QLatin1String("MEDIUM")) return {QStringLiteral("AMBER"), KvColor::amber};
    if (v == QLatin1String("GREEN") || v == QLatin1String("LOW")) return {QStringLiteral("GREEN"), KvColor::green};
    return {QStringLiteral("—"), KvColor::inkSubtle};
}

// Names only the first team, and passes over it when the link carries no team. The dash appears
// when neither a team nor a status was added.
QString sessionRowSubtitle(const SessionModel& s) {
    QStringList parts;
    if (s.session_teams && !s.session_teams->empty() && s.session_teams->front().team)
        parts << s.session_teams->front().team->name.value_or(QString()).toUpper();
    if (!s.session_status.isEmpty()) parts << s.session_status.toUpper();
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral("  ·  "));
}

// ---- model ----------------------------------------------------------------------------------

namespace {

// The month identifies a group from one setGroups to the next: March 2024 gives 202403. Months
// stay below 100, so two different months can't share a key.
QString listMonthKey(const SessionMonthGroup& g) { return QString::number(g.month.year() * 100 + g.month.month()); }
QString listSessionKey(const SessionModel& s) { return s.id.value_or(QString()); }

// Same order as the group's sessions, so a position in the keys is also the session's row under
// its month; setGroups relies on that when it looks for the former last session.
std::vector<QString> listSessionKeys(const SessionMonthGroup& g) {
    std::vector<QString> out;
    for (const SessionModel& s : g.sessions) out.push_back(listSessionKey(s));
    return out;
}

} // namespace

// The first fill takes the same path as later updates: from an empty model, the months come in as
// inserted rows.
SessionsListModel::SessionsListModel(std::vector<SessionMonthGroup> groups, QObject* parent) : KvRowsModelBase(1, parent) {
    setGroups(std::move(groups));
}

// Rebuilds the flat view of the groups: rows_ points at each session in turn and firstRow_ holds
// the flat row where each month begins. Months of 3 and 2 sessions give firstRow_ 0 and 3. The
// pointers lead into the vectors inside groups_, so this has to run after anything that inserts,
// erases or moves there, and before the end...Rows call, since views may ask for data from then
// on.
void SessionsListModel::reindex() {
    rows_.clear();
    firstRow_.clear();
    for (const SessionMonthGroup& g : groups_) {
        firstRow_.push_back(int(rows_.size()));
        for (const SessionModel& s : g.sessions) rows_.push_back(&s);
    }
}

// A session's index holds its month's id rather than the month's position, so the index still
// finds its month after other months were inserted, removed or moved before it. Gives -1 once that
// month is gone.
int SessionsListModel::groupOf(const QModelIndex& child) const {
    const auto at = std::find(groupIds_.begin(), groupIds_.end(), child.internalId());
    return at == groupIds_.end() ? -1 : int(at - groupIds_.begin());
}

// Works in three passes: first the months are removed, moved and inserted, then the sessions
// inside each month, and last come the rows whose height or header text depends on their
// neighbours. The state those last checks compare with is saved up front, because the first two
// passes overwrite it.
void SessionsListModel::setGroups(std::vector<SessionMonthGroup> next) {
    // What the heights hang on: the first month has no gap above, the last session the end gap.
    const quintptr firstBefore = groupIds_.empty() ? 0 : groupIds_.front();
    const quintptr lastGroupBefore = groupIds_.empty() ? 0 : groupIds_.back();
    const QString lastBefore = sessionKeys_.empty() || sessionKeys_.back().empty() ? QString() : sessionKeys_.back().back();
    std::vector<int> countsBefore;
    std::vector<quintptr> idsBefore = groupIds_;
    for (const SessionMonthGroup& g : groups_) countsBefore.push_back(int(g.sessions.size()));

    // The months: a month's sessions come with it, those of a kept month follow below.
    std::vector<QString> months;
    for (const SessionMonthGroup& g : next) months.push_back(listMonthKey(g));
    KvRowsSteps monthSteps;
    // The range includes last, hence the + 1 in the erases. groups_, groupIds_ and sessionKeys_
    // run in parallel, one entry per month, and each month step has to change all three between
    // the begin and end calls.
    monthSteps.remove = [this](int first, int last) {
        beginRemoveRows({}, first, last);
        groups_.erase(groups_.begin() + first, groups_.begin() + last + 1);
        groupIds_.erase(groupIds_.begin() + first, groupIds_.begin() + last + 1);
        sessionKeys_.erase(sessionKeys_.begin() + first, sessionKeys_.begin() + last + 1);
        reindex();
        endRemoveRows();
    };
    monthSteps.move = [this](int from, int to) {
        beginMoveRows({}, from, from, {}, to);
        // beginMoveRows takes the target as the row to land in front of, counted before the move.
        // Once the month is taken out, later rows slide up by one: from 0 to 3 means inserting at
        // 2, while from 3 to 1 still means inserting at 1.
        const int at = to > from ? to - 1 : to;
        SessionMonthGroup g = std::move(groups_[size_t(from)]);
        groups_.erase(groups_.begin() + from);
        groups_.insert(groups_.begin() + at, std::move(g));
        const quintptr id = groupIds_[size_t(from)];
        groupIds_.erase(groupIds_.begin() + from);
        groupIds_.insert(groupIds_.begin() + at, id);
        std::vector<QString> keys = std::move(sessionKeys_[size_t(from)]);
        sessionKeys_.erase(sessionKeys_.begin() + from);
        sessionKeys_.insert(sessionKeys_.begin() + at, std::move(keys));
        reindex();
        endMoveRows();
    };
    monthSteps.insert = [this, &next](int at, int count) {
        beginInsertRows({}, at, at + count - 1);
        for (int i = 0; i < count; ++i) {
            // The position counts in next as well as in groups_. The month is copied, not moved
            // out, because the session pass below reads next again.
            const SessionMonthGroup& g = next[size_t(at + i)];
            groups_.insert(groups_.begin() + at + i, g);
            // A month that went away and comes back gets a new id, so an index left from its first
            // stay can't point into it. The ids must not be 0, which marks the month rows
            // themselves.
            groupIds_.insert(groupIds_.begin() + at + i, nextGroupId_++);
            // With its keys already those of next, a new month leaves the session pass nothing to
            // insert or remove.
            sessionKeys_.insert(sessionKeys_.begin() + at + i, listSessionKeys(g));
        }
        reindex();
        endInsertRows();
    };
    // Months with equal keys count as equal here; a changed count or gap is reported by the last
    // pass, which knows the old values.
    monthSteps.same = [](int) { return true; };
    monthSteps.change = [](int, int) {};
    kvApplyRowSteps(keys_, std::move(months), monthSteps);

    // The sessions of each month, by id.
    for (int g = 0; g < int(groups_.size()); ++g) {
        // groups_ itself keeps its size during this loop, so the reference stays good while the
        // steps insert and erase inside it. Pairing groups_[g] with next[g] counts on the month
        // steps having brought groups_ into the order of next.
        std::vector<SessionModel>& rows = groups_[size_t(g)].sessions;
        const std::vector<SessionModel>& want = next[size_t(g)].sessions;
        const QModelIndex parent = monthIndex(g);
        KvRowsSteps steps;
        steps.remove = [&, this](int first, int last) {
            beginRemoveRows(parent, first, last);
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
            reindex();
            endRemoveRows();
        };
        steps.move = [&, this](int from, int to) {
            beginMoveRows(parent, from, from, parent, to);
            SessionModel s = std::move(rows[size_t(from)]);
            rows.erase(rows.begin() + from);
            // The same shift as for months: a target behind the old place is one lower once the
            // session is out.
            rows.insert(rows.begin() + (to > from ? to - 1 : to), std::move(s));
            reindex();
            endMoveRows();
        };
        steps.insert = [&, this](int at, int count) {
            beginInsertRows(parent, at, at + count - 1);
            rows.insert(rows.begin() + at, want.begin() + at, want.begin() + at + count);
            reindex();
            endInsertRows();
        };
        steps.same = [&](int at) { return rows[size_t(at)] == want[size_t(at)]; };
        steps.change = [&, this](int first, int last) {
            // Assigns in place, so the pointers in rows_ still hold and no reindex is needed
            // before the signal.
            for (int i = first; i <= last; ++i) rows[size_t(i)] = want[size_t(i)];
            emit dataChanged(index(first, 0, parent), index(last, 0, parent));
        };
        kvApplyRowSteps(sessionKeys_[size_t(g)], listSessionKeys(next[size_t(g)]), steps);
        // Takes over the new group whole, which can replace the storage behind its sessions; the
        // reindex right after gives rows_ pointers into the new storage.
        groups_[size_t(g)] = std::move(next[size_t(g)]);
        reindex();
    }

    // The months whose count or gap changed, and the last session's end gap.
    for (int g = 0; g < int(groups_.size()); ++g) {
        const auto was = std::find(idsBefore.begin(), idsBefore.end(), groupIds_[size_t(g)]);
        // A month that has just come in needs no signal, as the view measures and paints inserted
        // rows anyway.
        if (was == idsBefore.end()) continue;
        const bool count = countsBefore[size_t(was - idsBefore.begin())] != int(groups_[size_t(g)].sessions.size());
        // True when the month was first and no longer is, or the other way round. If April is put
        // in front of March, March goes from row 0 to row 1 and its header grows from 72 to 96
        // pixels.
        const bool gap = (groupIds_[size_t(g)] == firstBefore) != (g == 0);
        if (count || gap) emit dataChanged(monthIndex(g), monthIndex(g));
    }
    const QString lastNow = sessionKeys_.empty() || sessionKeys_.back().empty() ? QString() : sessionKeys_.back().back();
    const quintptr lastGroupNow = groupIds_.empty() ? 0 : groupIds_.back();
    // The last session is 120 pixels high instead of 64, so when another one takes its place both
    // rows have to be announced: the old one, if it is still in its month, to lose the gap, and
    // the new one to gain it. Month id and session key are compared together.
    if (lastGroupNow != lastGroupBefore || lastNow != lastBefore) {
        for (size_t g = 0; g < groupIds_.size(); ++g)
            if (groupIds_[g] == lastGroupBefore) {
                const auto& keys = sessionKeys_[g];
                const auto at = std::find(keys.begin(), keys.end(), lastBefore);
                if (at != keys.end()) {
                    const QModelIndex was = index(int(at - keys.begin()), 0, monthIndex(int(g)));
                    emit dataChanged(was, was);
                }
            }
        if (!rows_.empty()) {
            const QModelIndex last = sessionIndex(sessionCount() - 1);
            emit dataChanged(last, last);
        }
    }
    settle(groups_.empty());
}

// Finds the first month that starts after the row; the one before it holds the row. With firstRow_
// 0 and 3, row 2 is the third session of the first month and row 3 the first session of the
// second. Out of range gives an invalid index.
QModelIndex SessionsListModel::sessionIndex(int row) const {
    if (row < 0 || row >= sessionCount()) return {};
    const auto next = std::upper_bound(firstRow_.begin(), firstRow_.end(), row);
    const int group = int(next - firstRow_.begin()) - 1;
    return createIndex(row - firstRow_[size_t(group)], 0, groupIds_[size_t(group)]);
}

// The way back from sessionIndex: the month's first flat row plus the row within the month. Month
// headers, invalid indexes and indexes of another model give -1, which callers use as "no session
// here".
int SessionsListModel::sessionRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.internalId() == 0) return -1;
    const int group = groupOf(index);
    return group < 0 ? -1 : firstRow_[size_t(group)] + index.row();
}

QModelIndex SessionsListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // Without a parent the row is a month and gets id 0, the mark that the other methods test for.
    if (!parent.isValid()) return row < int(groups_.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // A session has no children, and a month beyond the end has none either.
    if (parent.internalId() != 0 || parent.row() >= int(groups_.size())) return {};
    const auto& g = groups_[size_t(parent.row())];
    return row < int(g.sessions.size()) ? createIndex(row, 0, groupIds_[size_t(parent.row())]) : QModelIndex();
}

QModelIndex SessionsListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    const int group = groupOf(child);
    return group < 0 ? QModelIndex() : monthIndex(group);
}

int SessionsListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(groups_.size());
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return int(groups_[size_t(parent.row())].sessions.size());
}

QVariant SessionsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const bool month = index.internalId() == 0;
    switch (role) {
    case kindRole: return month ? monthKind : sessionKind;
    // Hands out the flat row number, not the session; a month header gives -1.
    case sessionRole: return sessionRow(index);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        if (month) {
            const SessionMonthGroup& g = groups_[size_t(index.row())];
            const int n = int(g.sessions.size());
            // The header paints its own count, so the spoken text adds it in words: ", 1 session"
            // or ", 3 sessions".
            return g.monoLabel() + (role == Qt::DisplayRole ? QString() : QStringLiteral(", %1 %2").arg(n).arg(n == 1 ? "session" : "sessions"));
        }
        const QString name = session(sessionRow(index)).name.value_or(QString()).trimmed();
        return name.isEmpty() ? QStringLiteral("Untitled session") : name;
    }
    default: return {};
    }
}

Qt::ItemFlags SessionsListModel::flags(const QModelIndex& index) const {
    // The month headers are not rows one can choose: the keys pass over them.
    if (!index.isValid() || index.internalId() == 0) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- delegate -------------------------------------------------------------------------------

namespace {

// Paints a month's header (the gap above it, its label, count and rule, then the column
// captions) or a session's row (its first kListRow pixels; the last one has the end gap below).
class SessionsListDelegate : public QStyledItemDelegate {
public:
    // The view is only read through view_, but it is also the QObject parent that owns the
    // delegate, and that has to be non-const.
    explicit SessionsListDelegate(const MacOSSessionsList* view) : QStyledItemDelegate(const_cast<MacOSSessionsList*>(view)), view_(view) {}

    // 72 for the first month, 96 for each later one. Static so that measure can use it without a
    // delegate at hand.
    static int monthHeight(int group) { return (group > 0 ? kListGroupGap : 0) + kListMonthHeader + kListColumnHeader; }

    // The width is left at 0 because drawRow stretches each row to the viewport. The last session
    // comes to 64 + 24 + 32 = 120; that makes a row's height depend on its place, so setGroups has
    // to signal when the last session changes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const auto* m = view_->sessionsModel();
        if (index.internalId() == 0) return QSize(0, monthHeight(index.row()));
        const int row = m->sessionRow(index);
        return QSize(0, kListRow + (row == m->sessionCount() - 1 ? kListGroupGap + kListEndGap : 0));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* m = view_->sessionsModel();
        const KvTokens& t = KvTokens::of(view_);
        const ThemeManager* manager = ThemeManager::of(view_);
        // Scales the text only; the row heights and column widths stay as they are. Without a
        // theme manager above the view the factor is 1.
        const double scale = manager ? manager->textScaler().factor : 1.0;
        QPainter& p = *painter;
        const QRectF all(option.rect);
        if (index.internalId() == 0) {
            // The gap above the header stays as the view filled it (the last row's rule lies there).
            const int g = index.row();
            const double top = all.top() + (g > 0 ? kListGroupGap : 0);
            paintMonth(p, t, QRectF(all.left(), top, all.width(), kListMonthHeader), m->groups()[size_t(g)], scale);
            paintColumns(p, t, QRectF(all.left(), top + kListMonthHeader, all.width(), kListColumnHeader), scale);
            return;
        }
        paintRow(p, t, QRectF(all.left(), all.top(), all.width(), kListRow), m->session(m->sessionRow(index)),
                 option.state & QStyle::State_MouseOver, option.state & QStyle::State_HasFocus, scale);
    }

private:
    static void paintMonth(QPainter& p, const KvTokens& t, const QRectF& r, const SessionMonthGroup& g, double scale) {
        p.fillRect(r, t.background);
        KvPaint::hline(p, r.left(), r.right(), r.bottom(), t.line);
        const TextStyle style = listMono(11, 700, 1.4);
        const QString label = g.monoLabel();
        const int n = int(g.sessions.size());
        const QString count = QString::number(n) + (n == 1 ? QStringLiteral(" SESSION") : QStringLiteral(" SESSIONS"));
        // Both texts are measured at the same scale they are drawn with, because the rule between
        // them starts and ends at their edges. Their boxes get one more pixel than measured, so
        // rounding doesn't bring out the ellipsis.
        const double lw = KvText::measure(style, label, KvText::kUnbounded, {.textScale = scale}).width();
        const double cw = KvText::measure(style, count, KvText::kUnbounded, {.textScale = scale}).width();
        const QRectF line = r.adjusted(kListInset, 0, -kListInset, 0);
        listDraw(p, QRectF(line.left(), line.top(), lw + 1, line.height()), style, t.inkSubtle, label, Qt::AlignLeft | Qt::AlignVCenter, scale);
        listDraw(p, QRectF(line.right() - cw - 1, line.top(), cw + 1, line.height()), style, t.inkSubtle, count,
                 Qt::AlignRight | Qt::AlignVCenter, scale);
        // Leaves 12 pixels on either side: at width 1000 with a label of 90 and a count of 80 the
        // rule runs from 126 to 884.
        KvPaint::hline(p, line.left() + lw + 12, line.right() - cw - 12, line.center().y(), t.line);
    }

    static void paintColumns(QPainter& p, const KvTokens& t, const QRectF& r, double scale) {
        // In the order of listColumns, one entry per column; a column added or moved there has to
        // be changed here and in paintRow too.
        static const char* const captions[] = {"DATE", "TYPE", "NAME", "SYNCED", "PLAYERS", "AVG PLAYER LOAD", "INTENSITY", ""};
        const auto cols = listColumns(r.width(), r.top(), r.height());
        for (int i = 0; i < 8; ++i)
            listDraw(p, cols[size_t(i)], listMono(10, 700, 1.2), t.inkSubtle, QString::fromLatin1(captions[i]),
                     Qt::AlignLeft | Qt::AlignVCenter, scale);
    }

    static void paintRow(QPainter& p, const KvTokens& t, const QRectF& r, const SessionModel& s, bool hover, bool focus, double scale) {
        // Kept in a variable because the chips and the readable text colours below are worked out
        // against it, and would be matched to the wrong background under the mouse otherwise.
        const QColor fill = hover ? t.surface : t.background;
        p.fillRect(r, fill);
        KvPaint::hline(p, r.left(), r.right(), r.bottom(), t.line);
        const QString type = listType(s);
        if (hover) p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), t.color(sessionTypeColor(type)));
        if (focus) KvPaint::focusRing(p, r.adjusted(2, 2, -2, -2), 2, t.accent);
        const auto cols = listColumns(r.width(), r.top(), r.height());

        // Date.
        const std::optional<DateTime> key = listKeyDate(s);
        const QRectF date = cols[0];
        listDraw(p, QRectF(date.left(), date.top() + 10, date.width(), 26), listFigures(20), t.ink,
                 key ? QStringLiteral("%1").arg(key->day(), 2, 10, QLatin1Char('0')) : QStringLiteral("—"),
                 Qt::AlignLeft | Qt::AlignVCenter, scale);
        if (key)
            listDraw(p, QRectF(date.left(), date.top() + 36, date.width(), 16), listMono(10, 600), t.inkSubtle,
                     QString::fromLatin1(kListWeekdays[std::clamp(key->weekday(), 1, 7) - 1]), Qt::AlignLeft | Qt::AlignVCenter, scale);

        // Type.
        const auto [typeLabel, typeColor] = sessionTypeChip(type);
        listChip(p, cols[1], t, typeLabel, t.color(typeColor), fill, false, scale);

        // Name and subtitle.
        const QString name = s.name.value_or(QString()).trimmed();
        const QRectF nameBox = cols[2];
        listDraw(p, QRectF(nameBox.left(), nameBox.top() + 12, nameBox.width(), 20),
                 KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), t.ink, name.isEmpty() ? QStringLiteral("Untitled session") : name,
                 Qt::AlignLeft | Qt::AlignVCenter, scale);
        listDraw(p, QRectF(nameBox.left(), nameBox.top() + 34, nameBox.width(), 16), listMono(10, 600), t.readable(t.inkMuted, fill),
                 sessionRowSubtitle(s), Qt::AlignLeft | Qt::AlignVCenter, scale);

        // Synced.
        // Players with data out of those invited, as the session's details count them.
        const auto [syncedPlayers, players] = SyncedPlayers::of(s);
        const QRectF synced = cols[3];
        if (players == 0) {
            listDraw(p, synced, listFigures(15), t.inkSubtle, QStringLiteral("—"), Qt::AlignLeft | Qt::AlignVCenter, scale);
        } else {
            // 0 of 12 is muted, 5 of 12 amber, 12 of 12 green.
            const QColor tone = syncedPlayers == 0 ? t.inkMuted : syncedPlayers < players ? t.amber : t.green;
            const QString a = QString::number(syncedPlayers);
            // The count is measured so that the slash and total, in a lighter weight, follow
            // directly after it.
            const double aw = KvText::measure(listFigures(15), a, KvText::kUnbounded, {.textScale = scale}).width();
            listDraw(p, QRectF(synced.left(), synced.top(), aw + 1, synced.height()), listFigures(15), t.readable(tone, fill), a,
                     Qt::AlignLeft | Qt::AlignVCenter, scale);
            listDraw(p, QRectF(synced.left() + aw + 1, synced.top(), synced.width() - aw - 1, synced.height()), listFigures(15, 500),
                     t.inkSubtle, QStringLiteral("/") + QString::number(players), Qt::AlignLeft | Qt::AlignVCenter, scale);
        }

        // Players and load.
        auto metric = [&](const QRectF& box, const QString& text) {
            const bool none = text.isEmpty();
            listDraw(p, box, listFigures(15), none ? t.inkSubtle : t.ink, none ? QStringLiteral("—") : text,
                     Qt::AlignLeft | Qt::AlignVCenter, scale);
        };
        // No player list at all shows a dash, an empty list shows 0.
        metric(cols[4], s.session_players ? QString::number(s.session_players->size()) : QString());
        metric(cols[5], formatSessionLoad(s.aggregate_player_load, s.aggregate_row_count.value_or(0)));

        // Intensity.
        const auto [intensity, intensityColor] = sessionIntensityPill(s.session_intensity);
        // The colour tells whether the intensity was recognised; only then is there a pill with a
        // dot.
        if (intensityColor == KvColor::inkSubtle)
            listDraw(p, cols[6], listFigures(15), t.inkSubtle, intensity, Qt::AlignLeft | Qt::AlignVCenter, scale);
        else
            listChip(p, cols[6], t, intensity, t.color(intensityColor), fill, true, scale);

        listDraw(p, cols[7], KvTheme::sansStyle({.fontSize = 16, .fontWeight = 600}), hover ? t.readable(t.accent, fill) : t.inkSubtle,
                 QStringLiteral("→"), Qt::AlignRight | Qt::AlignVCenter, scale);
    }

    const MacOSSessionsList* view_;
};

} // namespace

// ---- view -----------------------------------------------------------------------------------

MacOSSessionsList::MacOSSessionsList(std::vector<SessionModel> sessions, TapAction onTap, ContextMenuAction onContextMenu,
                                     QWidget* parent)
    : QTreeView(parent), model_(new SessionsListModel(groupSessionsByMonth(sessions, Clock::instance().now()), this)),
      onTap_(std::move(onTap)), onMenu_(std::move(onContextMenu)) {
    setObjectName(QStringLiteral("MacOSSessionsList"));
    viewport()->setObjectName(QStringLiteral("sessionsTable"));
    setAccessibleName(QStringLiteral("Sessions"));
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    // No indentation and no branch marks: months and sessions both start at the left edge and the
    // delegate sets the insets itself. Since months can't be collapsed either, each one has to be
    // expanded by code.
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Headers, ordinary rows and the last row differ in height, so the view has to ask sizeHint
    // for each.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // paintEvent fills the background itself from the theme's tokens.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Without tracking, move events would come only while a button is held, and hover would not
    // follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setFocusProxy(this);
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new SessionsListDelegate(this));
    setModel(model_);
    // Opens just the months present now; the connection below takes care of later ones.
    expandAll();
    // A month that comes in shows its sessions.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // A valid parent means sessions were added to a month that is already in the tree.
        if (parent.isValid()) return;
        for (int g = first; g <= last; ++g) expand(model_->index(g, 0));
    });
    measure();
    restyle();
    if (ThemeManager* m = ThemeManager::of(parent)) connect(m, &ThemeManager::themeChanged, viewport(), [this] { viewport()->update(); });
}

MacOSSessionsList::~MacOSSessionsList() = default;

// The hovered row is a flat number and may now stand for another session, so it is dropped until
// the mouse moves again. The height is measured after the model holds the new groups.
void MacOSSessionsList::setSessions(const std::vector<SessionModel>& sessions) {
    model_->setGroups(groupSessionsByMonth(sessions, Clock::instance().now()));
    setHovered(-1);
    measure();
}

void MacOSSessionsList::measure() {
    const int before = contentHeight_;
    contentHeight_ = kListEndGap;
    for (int g = 0; g < int(model_->groups().size()); ++g)
        contentHeight_ += SessionsListDelegate::monthHeight(g) + kListRow * int(model_->groups()[size_t(g)].sessions.size()) + kListGroupGap;
    if (model_->groups().empty()) contentHeight_ = kListEndGap;
    // sizeHint reports contentHeight_, so a surrounding layout is asked to lay out again only when
    // that value has changed.
    if (contentHeight_ != before) updateGeometry();
}

// The style sheet has the colours of the moment written into it, so it is built anew on show and
// on a palette change.
void MacOSSessionsList::restyle() {
    verticalScrollBar()->setStyleSheet(thinScrollBarStyle(KvTokens::of(this)));
}

bool MacOSSessionsList::event(QEvent* e) {
    if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange) restyle();
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
        if (ThemeManager* m = ThemeManager::of(this)) {
            // Show can come many times; dropping the earlier connection first keeps one
            // themeChanged from causing several updates. The connection is made here again because
            // the manager is looked up from the widget's place in the tree, which may not have
            // been settled in the constructor.
            disconnect(m, &ThemeManager::themeChanged, viewport(), nullptr);
            connect(m, &ThemeManager::themeChanged, viewport(), [this] { viewport()->update(); });
        }
    }
    return QTreeView::event(e);
}

const std::vector<SessionMonthGroup>& MacOSSessionsList::groups() const { return model_->groups(); }
int MacOSSessionsList::rowCount() const { return model_->sessionCount(); }
QWidget* MacOSSessionsList::canvas() const { return viewport(); }
int MacOSSessionsList::currentRow() const { return model_->sessionRow(currentIndex()); }

// Full viewport width but only the first 64 pixels in height, so the gap below the last session is
// not part of its row. A row without a visible place gives an empty rectangle.
QRect MacOSSessionsList::rowRect(int row) const {
    const QRect r = visualRect(model_->sessionIndex(row));
    return r.isValid() ? QRect(0, r.top(), viewport()->width(), kListRow) : QRect();
}

QSize MacOSSessionsList::sizeHint() const { return QSize(700, contentHeight_); }
// A minimum height of 0 lets a layout make the list shorter than its content, which then scrolls.
QSize MacOSSessionsList::minimumSizeHint() const { return QSize(656, 0); }

void MacOSSessionsList::paintEvent(QPaintEvent* e) {
    {
        // The painter lives in its own block because it must be finished before QTreeView opens
        // another on the same viewport. This fill is also what shows in the gaps that the delegate
        // leaves unpainted.
        QPainter p(viewport());
        p.fillRect(e->rect(), KvTokens::of(this).background);
    }
    QTreeView::paintEvent(e);
}

// Replaces QTreeView's row drawing, so no branches or selection background appear. The style's own
// hover, focus and selection flags are cleared, then hover is set from hovered_ and focus from the
// current index while the list has focus.
void MacOSSessionsList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o(option);
    o.rect = QRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    o.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected);
    const int row = model_->sessionRow(index);
    // Month headers have row -1, and so does hovered_ when nothing is hovered; without the first
    // test every header would count as hovered then.
    if (row >= 0 && row == hovered_) o.state |= QStyle::State_MouseOver;
    if (row >= 0 && index == currentIndex() && hasFocus()) o.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(painter, o, index);
}

// indexAt still finds the last session in the gap beneath it, since the gap belongs to its item.
// The check against rowRect turns that away: 80 pixels below the top of the last row gives -1.
int MacOSSessionsList::rowAt(QPoint pos) const {
    const int row = model_->sessionRow(indexAt(pos));
    return row >= 0 && rowRect(row).contains(pos) ? row : -1;
}

void MacOSSessionsList::setHovered(int row) {
    // Mouse moves within one row end here without a repaint.
    if (row == hovered_) return;
    hovered_ = row;
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void MacOSSessionsList::openMenu(int row, QPoint globalPos) {
    if (row >= 0 && onMenu_) onMenu_(model_->session(row), globalPos);
}

// A click opens the row or its menu and leaves the keyboard's current row as it is.
void MacOSSessionsList::mousePressEvent(QMouseEvent* e) { e->accept(); }
void MacOSSessionsList::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

// The row under the pointer at release counts, not the one that was pressed. Month headers, gaps
// and empty space do nothing.
void MacOSSessionsList::mouseReleaseEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (row < 0) return;
    if (e->button() == Qt::LeftButton && onTap_) onTap_(model_->session(row));
    else if (e->button() == Qt::RightButton) openMenu(row, e->globalPosition().toPoint());
}

void MacOSSessionsList::mouseMoveEvent(QMouseEvent* e) { setHovered(rowAt(e->position().toPoint())); }

void MacOSSessionsList::leaveEvent(QEvent* e) {
    setHovered(-1);
    QTreeView::leaveEvent(e);
}

void MacOSSessionsList::keyPressEvent(QKeyEvent* e) {
    const int row = currentRow();
    // A menu opened by key has no mouse position, so it goes to the middle of the current row.
    const QPoint at = row >= 0 ? viewport()->mapToGlobal(rowRect(row).center()) : QPoint();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0 && onTap_) onTap_(model_->session(row));
        // Enter stops here even without a current row or callback, so QTreeView doesn't handle it
        // as well.
        return;
    case Qt::Key_Menu: return openMenu(row, at);
    case Qt::Key_F10:
        // F10 without Shift falls through to QTreeView, as do the arrows that move the current
        // row.
        if (e->modifiers() & Qt::ShiftModifier) return openMenu(row, at);
        break;
    default: break;
    }
    QTreeView::keyPressEvent(e);
}

void MacOSSessionsList::focusInEvent(QFocusEvent* e) {
    // Only Tab chooses the first row; other ways in leave the choice to the arrows.
    const bool had = currentIndex().isValid();
    // QAbstractItemView picks a current row by itself when it gains focus without one. That is why
    // the earlier state is read before this call and the pick is undone after it; a row that was
    // already current is kept.
    QTreeView::focusInEvent(e);
    if (!had && e->reason() != Qt::TabFocusReason && e->reason() != Qt::BacktabFocusReason) selectionModel()->clearCurrentIndex();
}

} // namespace kv
