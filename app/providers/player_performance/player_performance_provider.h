#pragma once

#include "app/models/player_performance.h"
#include "app/models/session_data_model.h"
#include "app/providers/player_session_categories_provider.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// A player's full-session rows, newest session first: the 28 newest and up to 1000 of all time.
struct PlayerHistoryRows {
    std::vector<SessionDataModel> allTime;
    std::vector<SessionDataModel> recent;
};

// The rows left by a playing-category scope.
struct _ScopedSessions {
    std::vector<SessionDataModel> recent;
    std::vector<SessionDataModel> allTime;
};

// The playing category chosen in the analytics view, and with it the player's session categories.
class _CategoryScope {
public:
    std::optional<QString> category; // none: every category
    QString playerId;

    // Watches the analytics view state; with a category chosen, starts the player's session
    // categories (awaited only by apply).
    static _CategoryScope watch(const Ref& ref, const QString& playerId);
    // Without a category the lists unchanged; else the all-time rows of sessions recorded with
    // exactly that code, and the first 28 of them as the recent list (`recent` is not used).
    // Fails with the session categories' error.
    QCoro::Task<_ScopedSessions> apply(std::vector<SessionDataModel> allTime, std::vector<SessionDataModel> recent) const;

    // The same narrowing over a loaded map.
    static _ScopedSessions scope(const std::optional<QString>& category, const SessionCategoryMap& categories,
                                 std::vector<SessionDataModel> allTime, std::vector<SessionDataModel> recent);

private:
    Ref ref_;
};

// One point of a player's ACWR history: the row's date and the combined ACWR as of it.
struct ACWRDataPoint {
    DateTime date;
    double acwr = 0;
    bool operator==(const ACWRDataPoint&) const = default;
    QString toString() const;
};

// The ACWR history of a load window: one point per row, oldest first, each the combined ACWR
// over the whole window as of the row's date (a row without a date is dated `now`). Computed in
// one pass over the sorted rows.
std::vector<ACWRDataPoint> acwrHistoryOf(std::vector<SessionDataModel> rows, const DateTime& now);
// The ACWR trend: the history's points of rows dated in the last 28 days, each measured over the
// rows handed in (which reach 28 days further back), then the ratio as of `now`. Empty without
// rows in those 28 days.
std::vector<ACWRDataPoint> acwrTrendOf(std::vector<SessionDataModel> rows, const DateTime& now);

// A player's six bests, each with the date and session of the row that holds it (none while the
// best is 0).
struct PersonalBests {
    double maxSpeed = 0;
    std::optional<DateTime> maxSpeedDate;
    std::optional<QString> maxSpeedSessionId;
    double maxDistance = 0;
    std::optional<DateTime> maxDistanceDate;
    std::optional<QString> maxDistanceSessionId;
    double maxHmld = 0;
    std::optional<DateTime> maxHmldDate;
    std::optional<QString> maxHmldSessionId;
    int64_t maxHie = 0;
    std::optional<DateTime> maxHieDate;
    std::optional<QString> maxHieSessionId;
    int64_t maxAccelerations = 0;
    std::optional<DateTime> maxAccelerationsDate;
    std::optional<QString> maxAccelerationsSessionId;
    double maxHsr = 0;
    std::optional<DateTime> maxHsrDate;
    std::optional<QString> maxHsrSessionId;

    // Rows newest first: a tie stays with the newer row; top speed skips flagged rows and
    // speeds above 12.5 m/s.
    static PersonalBests fromSessionData(const std::vector<SessionDataModel>& rows);
    bool operator==(const PersonalBests&) const = default;
    QString toString() const;
};

// The session history: 28 rows, then (when there are any) 1000, one query after the other.
extern const FutureProviderFamily<PlayerHistoryRows, QString> _playerSessionHistoryProvider;
// The player's summary: readiness, ACWR and match baseline over every row, the rest over the
// rows of the chosen playing category. Errors are logged and become the holder's error.
extern const FutureProviderFamily<PlayerPerformance, QString> playerPerformanceProvider;
// The player's ACWR trend (acwrTrendOf; never narrowed by category).
extern const FutureProviderFamily<std::vector<ACWRDataPoint>, QString> playerACWRHistoryProvider;
// The personal bests over up to 1000 rows in the chosen playing category.
extern const FutureProviderFamily<PersonalBests, QString> playerPersonalBestsProvider;
// The top-speed best of that holder (m/s): none while it loads or fails, or while the best is 0.
// Every page that shows the player's best top speed, or a share of it, reads it here.
std::optional<double> personalBestTopSpeed(ProviderContainer& container, const QString& playerId);

// The performance page's figures of the player read afresh: performance, bests, ACWR, sessions,
// load, return to play and the comparisons; a failed player load (and a failed roster behind it)
// loads again too.
void reloadPlayerPerformance(ProviderContainer* container, QString playerId);

} // namespace kv
