#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/theme/kv/kv_tokens.h"
#include "app/models/display_units.h"
#include "app/models/session_model.h"
#include "app/models/sync_progress.h"
#include "app/pages/sessions/desktop/components/merged_player.h"
#include "app/pages/sessions/desktop/components/player_list_menu.h"
#include "app/providers/sessions/segment_apply_provider.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

namespace kv {

// What the section hands one row.
struct PlayerListItemInput {
    MergedPlayer player{};
    SessionModel session{};
    SpeedUnit speedUnit = SpeedUnit::kmh;
    DistanceUnit distanceUnit = DistanceUnit::meters;
    std::optional<SyncProgress> syncProgress = std::nullopt;
    bool isSyncing = false;
    bool isSynced = false;
    std::optional<PlayerSegmentApplyState> segmentApplyState = std::nullopt;
    bool canClearData = false; // the section offers clearing (players with data)
};

// Texts of the row, kept apart from the widgets so they can be checked on their own.
namespace PlayerListItemText {
// First characters of the first two blank-separated parts, upper-cased.
QString initials(const QString& displayName);
// "10:00 – 11:35 (1H 35M)": the player's recorded window when the row holds its first and last
// point, else the session's window narrowed by the segments of the player and of the whole
// session; none without a usable window.
std::optional<QString> timeRange(const SessionModel& session, const SessionDataModel* row = nullptr, const QString& playerId = {});
// Metric cell values: none when missing or not above the cell's threshold.
std::optional<QString> distance(std::optional<double> metres, DistanceUnit unit);
std::optional<QString> speed(std::optional<double> metresPerSecond, SpeedUnit unit);
std::optional<QString> sprints(std::optional<int64_t> count);
std::optional<QString> load(std::optional<double> playerLoad);
// "RED", "AMBER", "GREEN" or none.
std::optional<QString> intensity(const std::optional<QString>& sessionIntensity);
} // namespace PlayerListItemText

// The rules of one row of the session player list: what its click does, what its status column
// shows and which entries its menu offers.
class PlayerListItem {
public:
    enum class PrimaryAction { none, tap, sync };
    // The badge of the status column (none: progress or metric cells are shown).
    struct Badge {
        QString text;
        KvColor tone;
    };

    PlayerListItem() = default;
    explicit PlayerListItem(PlayerListItemInput input) : input_(std::move(input)) {}

    const PlayerListItemInput& input() const { return input_; }
    PrimaryAction primaryAction() const;
    std::optional<QString> effectivePosition() const;
    std::optional<Badge> badge() const;
    bool showsSyncProgress() const;
    bool showsMetrics() const;
    // The segments of the player are being applied (the avatar shows a spinner).
    bool isApplying() const;
    // The row menu's entries, in order (dividers included).
    QList<PlayerMenuEntry> menuEntries() const;

private:
    PlayerListItemInput input_;
};

// The rows of the session player list. A change of sync state is a dataChanged of the player's
// row; a new list of the same players in the same order is a dataChanged of the rows, any other
// list a reset.
class PlayerListModel : public KvRowsModel<PlayerListItem> {
public:
    enum Role {
        itemRole = Qt::UserRole + 1, // the row's PlayerListItem
        playerIdRole,
        nameRole,
        initialsRole,
        positionRole,    // the effective position, capitals; none when empty
        timeRangeRole,   // the recorded window, when the player has data
        podRole,         // the pod's name (capitals) of the data row or the assignment
        hasDataRole,
        isStarterRole,   // none: no lineup set
        syncStageRole,   // SyncStage as int; none without progress
        syncProgressRole,// the fraction of the stage
        isSyncingRole,
        isSyncedRole,
        badgeRole,       // the status badge's text; none when progress or metrics show
        primaryActionRole,
    };

    explicit PlayerListModel(QObject* parent = nullptr);

    // Players come, go, move and change by id.
    void setRows(std::vector<PlayerListItemInput> rows);
    // The sync bookkeeping of one player: its row alone changes.
    void setSyncState(const QString& playerId, std::optional<SyncProgress> progress, bool syncing, bool synced);
    const PlayerListItem& item(int row) const { return this->row(row); }
    int rowOfPlayer(const QString& playerId) const;
    int rowOfName(const QString& displayName) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kv

Q_DECLARE_METATYPE(kv::PlayerListItem)
