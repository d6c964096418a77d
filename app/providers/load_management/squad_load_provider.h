#pragma once
// The squad load panels' holders: one player's acute and chronic load per session over a range,
// every roster player's load card figures, every player's days since the last session, and the
// page's choices (team, range, risk level) with the players they keep.

#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QSet>
#include <QString>
#include <optional>
#include <tuple>
#include <vector>

namespace kv {

// One session of the progression chart: the loads of the 7 and 28 days up to it.
struct LoadDataPoint {
    DateTime date;
    double acuteHmld = 0;
    double chronicHmld = 0;
    double acuteHie = 0;
    double chronicHie = 0;
    bool operator==(const LoadDataPoint&) const = default;
};

// The points of the rows (any order) inside [now − days, now]: each row's loads over the rows
// up to it, earlier rows of the fetch included. Sorted once; the 7- and 28-day windows slide
// over the sorted rows, so the cost grows with the rows, not their square.
std::vector<LoadDataPoint> loadProgressionPoints(std::vector<SessionDataModel> rows, const DateTime& now, int days);
// The same by the direct rule: calculateEnhancedACWR of the rows up to each one (for the
// benchmark and as the reference of the tests).
std::vector<LoadDataPoint> loadProgressionPointsDirect(std::vector<SessionDataModel> rows, const DateTime& now, int days);

// The progression chart's points: loadProgressionPoints, then the loads as of `now`. Empty
// without rows in the range.
std::vector<LoadDataPoint> loadProgressionOf(std::vector<SessionDataModel> rows, const DateTime& now, int days);

struct LoadProgressionKey {
    QString playerId;
    int days = 28;
    bool operator==(const LoadProgressionKey&) const = default;
    friend bool operator<(const LoadProgressionKey& a, const LoadProgressionKey& b) {
        return std::tie(a.playerId, a.days) < std::tie(b.playerId, b.days);
    }
    QString toString() const;
};
// The player's loadProgressionOf over the last `days` days (200 newest rows from 28 days before
// the range start). An empty id gives no points and sends no query.
extern const FutureProviderFamily<std::vector<LoadDataPoint>, LoadProgressionKey> loadProgressionProvider;

// One player's load card.
struct PlayerLoadData {
    PlayerModel player;
    bool hasData = false;
    double acwr = 0;
    double acuteLoad = 0;
    double chronicLoad = 0;
    double fatigueValue = 0;
    std::optional<double> recoveryValue;
    std::optional<int> daysSinceLastSession;
    QString riskRating = QStringLiteral("INSUFFICIENT_DATA");
};
// The figures of a player's rows of the last 28 days (newest first).
PlayerLoadData playerLoadDataOf(const PlayerModel& player, const std::vector<SessionDataModel>& rows, const DateTime& now);
// Every roster player with an id, in roster order, one query after another; a player whose query
// fails is logged and left out.
extern const FutureProvider<std::vector<PlayerLoadData>> squadLoadProvider;

enum class RecoveryStatus { optimal, moderate, needsRest, atRisk, unknown };
struct PlayerRecoveryData {
    PlayerModel player;
    std::optional<int> daysSinceLastSession;
    RecoveryStatus status = RecoveryStatus::unknown;
};
// From a player's newest rows (newest first): the latest row not after now (else the first).
PlayerRecoveryData recoveryOf(const PlayerModel& player, const std::vector<SessionDataModel>& rows, const DateTime& now);
RecoveryStatus recoveryStatusFor(std::optional<int> days);
// Every roster player with an id from their 5 newest rows, one query after another.
extern const FutureProvider<std::vector<PlayerRecoveryData>> squadRecoveryProvider;

// The initials of a display name: the first characters of its first two words (empty words
// skipped), upper-cased; "?" for a name without any.
QString loadInitials(const QString& displayName);

// The load page's figures read afresh: the teams, the readiness summary of the team (or of the
// coach without one), the squad's load and recovery, and every load progression.
void reloadLoadManagement(ProviderContainer* container, std::optional<QString> teamId);

// The page's one risk scale, from a player's ACWR level.
enum class LoadRisk { ready, elevated, high, lowLoad, noData };
// "OPTIMAL" ready, "ELEVATED_RISK" elevated, "HIGH_RISK" high, "LOW_LOAD" low load, else no data.
LoadRisk loadRiskOf(const QString& acwrLevel);
// Whether the risk filter ("ALL", "READY", "ELEVATED" or "HIGH") keeps a player of the level.
bool loadRiskKeeps(const QString& filter, LoadRisk risk);

struct LoadFilters {
    std::optional<QString> teamId;
    int rangeDays = 28;
    QString risk = QStringLiteral("ALL");
    bool operator==(const LoadFilters&) const = default;
};

// The ids of the players the filters keep: members of the team when one is chosen (teamMembers),
// with their latest session inside the range, at the chosen risk level. A player without a
// known latest session is outside every range.
QSet<QString> loadPlayersKept(const std::vector<PlayerLoadData>& loads, const std::vector<PlayerRecoveryData>& recovery,
                              const LoadFilters& filters, const std::optional<std::vector<QString>>& teamMembers);

// The player ids of a team's members.
extern const FutureProviderFamily<std::vector<QString>, QString> loadTeamMembersProvider;


} // namespace kv
