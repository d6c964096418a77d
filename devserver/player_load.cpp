/*
 * Computes each player's load figures from the session rows and writes them onto the player's own
 * row. Temporary triggers note the ids of players whose rows or sessions change; the refresh of
 * marked players then takes each id once, recomputes it and empties the list. The triggers and
 * their table must be set up first, on the same connection, or that refresh has no table to read.
 * The full refresh ignores the marks and picks its players from the stored tables. Both pass one
 * fixed time down, so every player of a call is measured against the same moment.
 */
#include "devserver/player_load.h"

#include "devserver/executor.h"
#include "platform/base/date_time.h"

#include <optional>
#include <string_view>

namespace kv::devserver {

namespace {

// Times here are microseconds; a day is 86,400,000,000 of them, beyond 32 bits, so LL makes the
// product 64-bit.
constexpr int64_t kLoadDay = 86400LL * 1000 * 1000;
constexpr int64_t kAcuteWindow = 7 * kLoadDay;
constexpr int64_t kChronicWindow = 28 * kLoadDay;
// Rows whose top speed or time on pitch cannot be real take no part.
constexpr double kPlausibleTopSpeedMs = 12.5;
constexpr int64_t kPlausibleSecondsOnPitch = 86400;
// The ratio's risk bands.
constexpr double kLowLoadBelow = 0.8, kElevatedAbove = 1.3, kHighRiskAbove = 1.5;

std::optional<double> loadNumber(const SqlValue& v) {
    switch (v.kind) {
    case SqlValue::Kind::integer: return double(v.i);
    case SqlValue::Kind::real: return v.d;
    default: return std::nullopt;
    }
}

// Only text that parses as a date gives a time; the caller drops the row otherwise.
std::optional<int64_t> loadTime(const SqlValue& v) {
    if (v.kind != SqlValue::Kind::text) return std::nullopt;
    const auto t = DateTime::tryParse(std::string_view(v.s));
    if (!t) return std::nullopt;
    return t->microsecondsSinceEpoch();
}

// The bounds themselves belong to the milder band: 0.8 and 1.3 are OPTIMAL, 1.5 is ELEVATED_RISK.
// The high test must come before the elevated one, since 1.6 passes both.
const char* riskLevelOf(double ratio) {
    if (ratio == 0) return "INSUFFICIENT_DATA";
    if (ratio < kLowLoadBelow) return "LOW_LOAD";
    if (ratio > kHighRiskAbove) return "HIGH_RISK";
    if (ratio > kElevatedAbove) return "ELEVATED_RISK";
    return "OPTIMAL";
}

struct LoadFigures {
    double ratio = 0;
    const char* risk = "INSUFFICIENT_DATA";
    double acuteHmld = 0, chronicHmld = 0, acuteExplosive = 0, chronicExplosive = 0;
};

// The combined ratio of the last 7 days' HMLD and explosive distance against the weekly mean
// of the last 28, weighted 0.7 and 0.3; no ratio while no row reaches back past the 7 days.
LoadFigures figuresOf(Store& store, const std::string& playerId, int64_t now, std::optional<int64_t>* lastSession) {
    const auto rows = store.query(
        "SELECT s.date, d.hmld_distance_m, d.explosive_distance_m, d.max_speed_ms, d.time_on_pitch_seconds "
        "FROM session_data d JOIN sessions s ON s.id = d.session_id "
        "WHERE d.player_id = ? AND d.drill_id IS NULL AND s.deleted_at IS NULL AND s.date IS NOT NULL",
        {SqlValue::text(playerId)});
    const int64_t acuteStart = now - kAcuteWindow, chronicStart = now - kChronicWindow;
    double aH = 0, cH = 0, aE = 0, cE = 0;
    int64_t inWindow = 0;
    bool reachesBack = false;
    for (const auto& r : rows.rows) {
        const auto date = loadTime(r[0]);
        if (!date || *date > now) continue;
        // Taken before the plausibility and window checks, so a session with an unreal speed, or
        // one from months ago, still sets the last date.
        if (!*lastSession || *date > **lastSession) *lastSession = *date;
        if (const auto speed = loadNumber(r[3]); speed && *speed > kPlausibleTopSpeedMs) continue;
        if (const auto secs = loadNumber(r[4]); secs && *secs > double(kPlausibleSecondsOnPitch)) continue;
        if (*date < chronicStart) continue;
        const double h = loadNumber(r[1]).value_or(0), e = loadNumber(r[2]).value_or(0);
        ++inWindow;
        cH += h;
        cE += e;
        // The 28 days include the last 7: a recent row goes into both sums, an older one into the
        // chronic sum alone.
        if (*date < acuteStart) {
            reachesBack = true;
            continue;
        }
        aH += h;
        aE += e;
    }
    LoadFigures f;
    if (inWindow == 0) return f;
    f.acuteHmld = aH;
    f.chronicHmld = cH / 4;
    // With recent rows only, both sums are equal and the ratio would be 4 at any load above zero
    // (3000 against 3000 / 4), so it stays 0.
    if (!reachesBack) return f;
    f.acuteExplosive = aE;
    f.chronicExplosive = cE / 4;
    const double hmldRatio = f.chronicHmld > 0 ? aH / f.chronicHmld : 0.0;
    const double explosiveRatio = f.chronicExplosive > 0 ? aE / f.chronicExplosive : 0.0;
    // Without chronic explosive distance the HMLD ratio counts in full, not at 0.7. With both,
    // ratios of 1.2 and 1.6 give 0.84 + 0.48 = 1.32, an ELEVATED_RISK.
    f.ratio = f.chronicExplosive > 0 ? 0.7 * hmldRatio + 0.3 * explosiveRatio : hmldRatio;
    f.risk = riskLevelOf(f.ratio);
    return f;
}

void refreshPlayer(Store& store, const std::string& playerId, int64_t now) {
    const bool hasRows = !store
                              .query("SELECT 1 FROM session_data WHERE player_id = ? AND drill_id IS NULL LIMIT 1",
                                     {SqlValue::text(playerId)})
                              .rows.empty();
    // No full-session row at all clears the figures to NULL; rows that are merely too old leave
    // zeros and INSUFFICIENT_DATA instead.
    if (!hasRows) {
        store.query("UPDATE players SET acwr_current = NULL, load_risk_level = NULL, hmld_7d_avg = NULL, "
                    "hmld_28d_avg = NULL, explosive_7d_avg = NULL, explosive_28d_avg = NULL, acwr_updated_at = NULL, "
                    "last_session_date = NULL WHERE id = ?",
                    {SqlValue::text(playerId)});
        return;
    }
    std::optional<int64_t> last;
    const LoadFigures f = figuresOf(store, playerId, now, &last);
    store.query("UPDATE players SET acwr_current = ?, load_risk_level = ?, hmld_7d_avg = ?, hmld_28d_avg = ?, "
                "explosive_7d_avg = ?, explosive_28d_avg = ?, acwr_updated_at = ?, last_session_date = ? WHERE id = ?",
                {SqlValue::real(f.ratio), SqlValue::text(f.risk), SqlValue::real(f.acuteHmld),
                 SqlValue::real(f.chronicHmld), SqlValue::real(f.acuteExplosive), SqlValue::real(f.chronicExplosive),
                 SqlValue::text(timestampFromMicros(now)),
                 last ? SqlValue::text(timestampFromMicros(*last)) : SqlValue::null(), SqlValue::text(playerId)});
}

} // namespace

void trackPlayerLoad(Store& store) {
    // No key on the marks: a trigger's conflict clause would give way to the outer statement's (an
    // upsert aborts on any conflict), so repeats are kept and read once.
    store.exec("CREATE TEMP TABLE IF NOT EXISTS kv_player_load_marks (player_id TEXT)");
    const char* mark = "INSERT INTO kv_player_load_marks (player_id) ";
    store.exec(std::string("CREATE TEMP TRIGGER IF NOT EXISTS kv_load_data_insert AFTER INSERT ON main.session_data "
                           "WHEN NEW.player_id IS NOT NULL BEGIN ") +
               mark + "VALUES (NEW.player_id); END");
    // A row moved from one player to another changes the load of both, so the old and the new id
    // are marked.
    store.exec(std::string("CREATE TEMP TRIGGER IF NOT EXISTS kv_load_data_update AFTER UPDATE ON main.session_data BEGIN ") +
               mark + "SELECT NEW.player_id WHERE NEW.player_id IS NOT NULL; " + mark +
               "SELECT OLD.player_id WHERE OLD.player_id IS NOT NULL; END");
    store.exec(std::string("CREATE TEMP TRIGGER IF NOT EXISTS kv_load_data_delete AFTER DELETE ON main.session_data "
                           "WHEN OLD.player_id IS NOT NULL BEGIN ") +
               mark + "VALUES (OLD.player_id); END");
    store.exec(std::string("CREATE TEMP TRIGGER IF NOT EXISTS kv_load_session_update AFTER UPDATE OF date, deleted_at "
                           "ON main.sessions BEGIN ") +
               mark + "SELECT player_id FROM main.session_data WHERE session_id = NEW.id AND player_id IS NOT NULL; END");
}

void refreshMarkedPlayerLoad(Store& store, int64_t nowMicros) {
    const auto marked = store.query("SELECT DISTINCT player_id FROM temp.kv_player_load_marks", {});
    if (marked.rows.empty()) return;
    for (const auto& r : marked.rows) refreshPlayer(store, r[0].s, nowMicros);
    // The refresh writes only to players, which no trigger here watches, so the loop adds no marks
    // of its own.
    store.exec("DELETE FROM temp.kv_player_load_marks");
}

void refreshAllPlayerLoad(Store& store, int64_t nowMicros) {
    // The second condition reaches players whose last session row is gone, so that their old
    // figures get cleared.
    const auto players = store.query(
        "SELECT id FROM players WHERE id IN (SELECT player_id FROM session_data) OR acwr_updated_at IS NOT NULL", {});
    for (const auto& r : players.rows) refreshPlayer(store, r[0].s, nowMicros);
}

} // namespace kv::devserver
