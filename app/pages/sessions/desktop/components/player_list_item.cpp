/*
 * Turns one player's session state into what a list row shows and offers, and serves the result
 * through a Qt item model. A row wraps one input and derives its texts, click action, badge and
 * menu from it on demand, so no second copy has to be kept in step. The status column is settled
 * in a fixed order: a running sync first, then a badge, then the metric cells. The model replaces
 * whole rows instead of editing them, and an equality rule handed to its base class tells whether
 * a replacement counts as a change.
 */
#include "app/pages/sessions/desktop/components/player_list_item.h"
#include "app/config/metric_catalog.h"

#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/utils/date_text.h"
#include "app/utils/session_position.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr char32_t kRowIconSync = 0xe627, kRowIconSwapHoriz = 0xe8d4, kRowIconHandball = 0xea33, kRowIconStarBorder = 0xe83a,
                   kRowIconSwapVert = 0xe8d5, kRowIconBlock = 0xe14b, kRowIconCleaning = 0xf0ff, kRowIconPersonRemove = 0xef66;

// Missing and empty count alike, so callers can fall through to their next source.
bool rowHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

} // namespace

// ---- texts ----------------------------------------------------------------------------------

namespace PlayerListItemText {

QString initials(const QString& displayName) {
    // Empty parts are kept and count towards the two: "Ann  Archer" with two blanks splits into
    // "Ann", "" and "Archer", which yields "A". The emptiness test in the loop is needed because
    // at(0) must not be called on an empty string.
    const QStringList parts = displayName.split(QLatin1Char(' '));
    QString out;
    for (int i = 0; i < std::min<int>(2, parts.size()); ++i)
        if (!parts[i].isEmpty()) out += parts[i].at(0);
    return out.toUpper();
}

namespace {

// "10:00 – 11:35 (1H 35M)" of a window, by the locale's clock.
QString rowWindowText(const DateTime& start, const DateTime& end) {
    // The length comes from the exact times, not from the clock texts beside it. 17:10:00 to
    // 17:11:59 therefore reads "17:10 – 17:11 (2M)".
    const QString length = hoursMinutesText(end.difference(start));
    return formatTime(start) + QStringLiteral(" – ") + formatTime(end) + QStringLiteral(" (") + length + QStringLiteral(")");
}

} // namespace

std::optional<QString> timeRange(const SessionModel& session, const SessionDataModel* row, const QString& playerId) {
    if (row) {
        // Returns before the session's times are looked at, so a recording gives a window even
        // when the session has no end yet.
        if (const auto recorded = recordedWindow(*row)) return rowWindowText(recorded->first, recorded->second);
    }
    if (!session.start_time || !session.end_time) return std::nullopt;
    const int64_t durationMs = session.end_time->difference(*session.start_time).inMilliseconds();
    // Also catches an end that lies before the start, whose difference is negative.
    if (durationMs < 1000) return std::nullopt;
    // The segments of this player and those of the whole session; another player's segments
    // say nothing about this player's window.
    double lowStart = 0, highEnd = 100;
    // Stays false while no segment counts; the bounds then remain 0 and 100, the whole session.
    bool narrowed = false;
    for (const SegmentModel& s : session.session_segments.value_or(std::vector<SegmentModel>{})) {
        // A segment with no player id, or an empty one, belongs to the whole session and counts
        // for each player.
        if (s.player_id && !s.player_id->isEmpty() && *s.player_id != playerId) continue;
        // The first segment that counts turns the bounds inside out so that min and max can take
        // its values. Segments 10–40 and 30–60 move the start 100, 10, 10 and the end 0, 40, 60,
        // which gives 10–60. Starting from 0 and 100 would never narrow anything.
        if (!narrowed) lowStart = 100, highEnd = 0, narrowed = true;
        // A segment without a start reaches back to the session's start, and one without an end
        // runs to the session's end.
        lowStart = std::min(lowStart, s.start.value_or(0));
        highEnd = std::max(highEnd, s.end.value_or(100));
    }
    const auto at = [&](double percent) {
        // Segment bounds are percentages of the session. For 100 minutes, 6,000,000 ms, a bound of
        // 10 gives 600,000 ms, ten minutes after the start.
        return session.start_time->add(Duration::fromMilliseconds(int64_t(std::llround(durationMs * percent / 100.0))));
    };
    return rowWindowText(at(lowStart), at(highEnd));
}

std::optional<QString> distance(std::optional<double> metres, DistanceUnit unit) {
    // Written as a negated comparison so that NaN is rejected too; a test for <= 0 would let it
    // through.
    if (!metres || !(*metres > 0)) return std::nullopt;
    // The decimals follow the unit: 4523 m reads "4.52" in kilometres and "4523" in metres.
    return toStringAsFixed(*metres * factor(unit), unit == DistanceUnit::kilometers ? 2 : 0);
}

std::optional<QString> speed(std::optional<double> metresPerSecond, SpeedUnit unit) {
    if (!metresPerSecond || !(*metresPerSecond > 0)) return std::nullopt;
    // The conversion comes before the rounding: 8.5 m/s in km/h is 30.6.
    return toStringAsFixed(*metresPerSecond * factor(unit), 1);
}

std::optional<QString> sprints(std::optional<int64_t> count) {
    if (!count || *count < 1) return std::nullopt;
    return QString::number(*count);
}

std::optional<QString> load(std::optional<double> playerLoad) {
    if (!playerLoad || !(*playerLoad > 0)) return std::nullopt;
    // The number of decimals is left to the metric catalogue's definition, so this cell follows a
    // change made there.
    return metricFigure(metricDef(QStringLiteral("player_load")), *playerLoad, {});
}

std::optional<QString> intensity(const std::optional<QString>& sessionIntensity) {
    if (!sessionIntensity) return std::nullopt;
    // Case and outer blanks do not matter: "  medium " becomes "MEDIUM" and then AMBER. An unknown
    // word gives none instead of a default colour.
    const QString v = sessionIntensity->toUpper().trimmed();
    if (v == QStringLiteral("RED") || v == QStringLiteral("HIGH")) return QStringLiteral("RED");
    if (v == QStringLiteral("AMBER") || v == QStringLiteral("MEDIUM")) return QStringLiteral("AMBER");
    if (v == QStringLiteral("GREEN") || v == QStringLiteral("LOW")) return QStringLiteral("GREEN");
    return std::nullopt;
}

} // namespace PlayerListItemText

// ---- row rules ------------------------------------------------------------------------------

PlayerListItem::PrimaryAction PlayerListItem::primaryAction() const {
    // Comes first so that a click during a sync does nothing, even on a row that already has data
    // or a pod.
    if (input_.isSyncing) return PrimaryAction::none;
    if (input_.player.hasData() || input_.isSynced) return PrimaryAction::tap;
    // A finished sync opens the player before the data has arrived; badge() shows LOADING... in
    // the meantime.
    if (input_.syncProgress && input_.syncProgress->stage == SyncStage::complete) return PrimaryAction::tap;
    if (input_.player.podAssignment) return PrimaryAction::tap;
    // Left over are players without data, finished sync or pod. A failed sync without a pod ends
    // here as well, so a click asks for another one.
    return PrimaryAction::sync;
}

std::optional<QString> PlayerListItem::effectivePosition() const {
    // The arguments go data row, player, enrolment, but that is not their rank: the enrolment's
    // position beats the player's own.
    return effectiveSessionPosition(input_.player.sessionData ? input_.player.sessionData->position : std::nullopt, input_.player.position,
                                    input_.player.sessionPosition);
}

bool PlayerListItem::showsSyncProgress() const {
    const auto& p = input_.syncProgress;
    // Needs the flag and a stage together. A stage left behind after the flag is cleared shows no
    // progress, and an error hands the column to badge() even while the flag is still set.
    return input_.isSyncing && p && p->stage != SyncStage::complete && p->stage != SyncStage::error;
}

std::optional<PlayerListItem::Badge> PlayerListItem::badge() const {
    if (showsSyncProgress()) return std::nullopt;
    const auto& p = input_.syncProgress;
    const MergedPlayer& pl = input_.player;
    // The sync outcomes are tested before the apply state, so a failed sync hides a running apply.
    if (p && p->stage == SyncStage::error) return Badge{QStringLiteral("SYNC FAILED"), KvColor::red};
    if (p && p->stage == SyncStage::complete && !pl.hasData()) return Badge{QStringLiteral("LOADING..."), KvColor::green};
    // The apply states must come before the hasData() test below, as that one ends the search and
    // a player with data would never show them.
    if (input_.segmentApplyState && input_.segmentApplyState->status == SegmentApplyStatus::processing)
        return Badge{QStringLiteral("APPLYING..."), KvColor::amber};
    if (input_.segmentApplyState && input_.segmentApplyState->status == SegmentApplyStatus::error)
        return Badge{QStringLiteral("APPLY FAILED"), KvColor::red};
    if (pl.hasData()) return std::nullopt;
    if (!pl.podAssignment) return Badge{QStringLiteral("NO POD"), KvColor::amber};
    const auto& pod = pl.podAssignment->pod;
    // An assignment can lack its pod record or the pod its name; both cases read ASSIGNED.
    return Badge{pod && rowHasText(pod->name) ? pod->name->toUpper() : QStringLiteral("ASSIGNED"), KvColor::blue};
}

// badge() is none for a running sync as well as for metrics, so progress has to be asked
// separately. Without data badge() ends in some badge unless progress shows, hence true here
// implies hasData().
bool PlayerListItem::showsMetrics() const { return !showsSyncProgress() && !badge(); }

QList<PlayerMenuEntry> PlayerListItem::menuEntries() const {
    const std::optional<bool> starter = input_.player.isStarter;
    QList<PlayerMenuEntry> out;
    // The keys are the contract with PlayerListView::handleMenuAction, which receives them as
    // plain strings; rename them in both places.
    out << PlayerMenuEntry{.key = QStringLiteral("resync"), .label = QStringLiteral("Resync"), .icon = KvIcon::material(kRowIconSync)};
    out << PlayerMenuEntry{.key = QStringLiteral("reassign"), .label = QStringLiteral("Reassign Pod"), .icon = KvIcon::material(kRowIconSwapHoriz)};
    out << PlayerMenuEntry{.key = QStringLiteral("set_position"), .label = QStringLiteral("Set Position"), .icon = KvIcon::material(kRowIconHandball)};
    // An unset optional differs from true and from false, so a player without a lineup gets both
    // the starter and the sub entry. A set one gets the opposite entry and Clear Lineup.
    if (starter != true)
        out << PlayerMenuEntry{.key = QStringLiteral("set_starter"), .label = QStringLiteral("Mark as Starter"),
                               .icon = KvIcon::material(kRowIconStarBorder)};
    if (starter != false)
        out << PlayerMenuEntry{.key = QStringLiteral("set_sub"), .label = QStringLiteral("Mark as Sub"), .icon = KvIcon::material(kRowIconSwapVert)};
    if (starter)
        out << PlayerMenuEntry{.key = QStringLiteral("clear_lineup"), .label = QStringLiteral("Clear Lineup"),
                               .icon = KvIcon::material(kRowIconBlock), .iconTone = KvColor::inkMuted};
    if (input_.player.hasData())
        out << PlayerMenuEntry{.key = QStringLiteral("clear_data"), .label = QStringLiteral("Clear Data"),
                               .icon = KvIcon::material(kRowIconCleaning), .tone = KvColor::red};
    out << PlayerMenuEntry{.divider = true};
    out << PlayerMenuEntry{.key = QStringLiteral("remove"), .label = QStringLiteral("Remove Player"),
                           .icon = KvIcon::material(kRowIconPersonRemove), .tone = KvColor::red};
    return out;
}

bool PlayerListItem::isApplying() const {
    return input_.segmentApplyState && input_.segmentApplyState->status == SegmentApplyStatus::processing;
}

// ---- model ----------------------------------------------------------------------------------

namespace {

// The rows show the same: the same sync state, apply state and units, and the same records.
bool sameRow(const PlayerListItemInput& a, const PlayerListItemInput& b) {
    const auto sameProgress = [](const std::optional<SyncProgress>& x, const std::optional<SyncProgress>& y) {
        if (x.has_value() != y.has_value()) return false;
        return !x || (x->stage == y->stage && x->progress == y->progress && x->error == y->error && x->warning == y->warning);
    };
    // A row with session data or a pod assignment never equals another, not even itself, so
    // replaced records behind it are reported as a change. Rows with neither are compared field by
    // field; a new input that such a row shows must be added here, or its change goes unnoticed.
    return a.isSyncing == b.isSyncing && a.isSynced == b.isSynced && a.canClearData == b.canClearData && a.speedUnit == b.speedUnit &&
           a.distanceUnit == b.distanceUnit && a.segmentApplyState == b.segmentApplyState && sameProgress(a.syncProgress, b.syncProgress) &&
           a.player.displayName == b.player.displayName && a.player.position == b.player.position &&
           a.player.sessionPosition == b.player.sessionPosition && a.player.isStarter == b.player.isStarter &&
           a.player.sessionPlayerId == b.player.sessionPlayerId && a.player.hasData() == b.player.hasData() &&
           a.player.podAssignment.has_value() == b.player.podAssignment.has_value() && !a.player.sessionData && !b.player.sessionData &&
           !a.player.podAssignment && a.session.id == b.session.id;
}

} // namespace

PlayerListModel::PlayerListModel(QObject* parent)
    : KvRowsModel<PlayerListItem>([](const PlayerListItem& item) { return item.input().player.playerId; }, parent, 1,
                                  [](const PlayerListItem& a, const PlayerListItem& b) { return sameRow(a.input(), b.input()); }) {}

void PlayerListModel::setRows(std::vector<PlayerListItemInput> rows) {
    std::vector<PlayerListItem> items;
    items.reserve(rows.size());
    for (PlayerListItemInput& in : rows) items.emplace_back(std::move(in));
    // The base must be named because this class's setRows hides the one of the same name.
    KvRowsModel<PlayerListItem>::setRows(std::move(items));
}

void PlayerListModel::setSyncState(const QString& playerId, std::optional<SyncProgress> progress, bool syncing, bool synced) {
    const int row = rowOfPlayer(playerId);
    // An id that is not in the list is ignored, so a late sync report for a removed player does no
    // harm.
    if (row < 0) return;
    // Works on a copy, which leaves the old row intact for the comparison with the new one. All
    // three sync values are overwritten, so passing no progress clears it.
    PlayerListItemInput in = item(row).input();
    in.syncProgress = std::move(progress);
    in.isSyncing = syncing;
    in.isSynced = synced;
    setRow(row, PlayerListItem(std::move(in)));
}

int PlayerListModel::rowOfPlayer(const QString& playerId) const {
    for (int i = 0; i < size(); ++i)
        if (item(i).input().player.playerId == playerId) return i;
    return -1;
}

int PlayerListModel::rowOfName(const QString& displayName) const {
    // Names need not be unique; the topmost match wins.
    for (int i = 0; i < size(); ++i)
        if (item(i).input().player.displayName == displayName) return i;
    return -1;
}

Qt::ItemFlags PlayerListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant PlayerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size()) return {};
    const PlayerListItem& item = row(index.row());
    const PlayerListItemInput& in = item.input();
    const MergedPlayer& p = in.player;
    // A missing text becomes an invalid QVariant, which a reader can tell from an empty string.
    const auto opt = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    switch (role) {
    case itemRole: return QVariant::fromValue(item);
    case playerIdRole: return p.playerId;
    case Qt::DisplayRole:
    case nameRole: return p.displayName;
    case Qt::AccessibleTextRole: {
        QStringList parts{p.displayName};
        // Builds a phrase such as "Ann Archer, WING, NO POD". A running sync puts its stage label
        // in the badge's place; showsSyncProgress() guarantees that the progress read there is
        // set. A row with metrics ends after the position.
        if (const auto pos = item.effectivePosition(); rowHasText(pos)) parts << pos->toUpper();
        if (const auto b = item.badge()) parts << b->text;
        else if (item.showsSyncProgress()) parts << in.syncProgress->stageLabel();
        return parts.join(QStringLiteral(", "));
    }
    case initialsRole: return PlayerListItemText::initials(p.displayName);
    case positionRole: {
        const auto pos = item.effectivePosition();
        return rowHasText(pos) ? QVariant(pos->toUpper()) : QVariant();
    }
    // hasData() is asked before sessionData is dereferenced. Without data there is no range,
    // although the session alone could supply one.
    case timeRangeRole: return p.hasData() ? opt(PlayerListItemText::timeRange(in.session, &*p.sessionData, p.playerId)) : QVariant();
    case podRole: {
        // The data row's own pod outranks the assignment, so assigning another pod does not rename
        // the one shown for existing data.
        if (p.sessionData && p.sessionData->pod && rowHasText(p.sessionData->pod->name)) return p.sessionData->pod->name->toUpper();
        if (p.sessionData && rowHasText(p.sessionData->pod_label)) return p.sessionData->pod_label->toUpper();
        if (p.podAssignment && p.podAssignment->pod && rowHasText(p.podAssignment->pod->name)) return p.podAssignment->pod->name->toUpper();
        return {};
    }
    case hasDataRole: return p.hasData();
    // Keeps three states apart: true, false and an invalid value when no lineup is set.
    case isStarterRole: return p.isStarter ? QVariant(*p.isStarter) : QVariant();
    case syncStageRole: return in.syncProgress ? QVariant(int(in.syncProgress->stage)) : QVariant();
    case syncProgressRole: return in.syncProgress ? QVariant(in.syncProgress->progress) : QVariant();
    case isSyncingRole: return in.isSyncing;
    case isSyncedRole: return in.isSynced;
    case badgeRole: {
        const auto b = item.badge();
        return b ? QVariant(b->text) : QVariant();
    }
    case primaryActionRole: return int(item.primaryAction());
    default: return {};
    }
}

QHash<int, QByteArray> PlayerListModel::roleNames() const {
    // Starts from Qt's own names so that the standard roles stay reachable; itemRole gets no name
    // and is read by its number.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert({{nameRole, "name"}, {initialsRole, "initials"}, {positionRole, "position"}, {timeRangeRole, "timeRange"},
                  {podRole, "pod"}, {hasDataRole, "hasData"}, {isStarterRole, "isStarter"}, {syncStageRole, "syncStage"},
                  {syncProgressRole, "syncProgress"}, {isSyncingRole, "isSyncing"}, {isSyncedRole, "isSynced"},
                  {badgeRole, "badge"}, {primaryActionRole, "primaryAction"}, {playerIdRole, "playerId"}});
    return names;
}

} // namespace kv
