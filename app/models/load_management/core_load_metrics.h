#pragma once

#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <optional>
#include <span>
#include <vector>

namespace kv {

// Rows by reference, for callers that already hold them (newest first where order matters).
using LoadRowRefs = std::span<const SessionDataModel* const>;
std::vector<const SessionDataModel*> loadRowRefs(const std::vector<SessionDataModel>& rows);

// The date a row counts on: its session's date, else its created_at.
std::optional<DateTime> loadRowDate(const SessionDataModel& row);

// The ACWR figures as the module uses them; toMap gives the map callers outside it read.
struct EnhancedAcwr {
    double hmldAcwr = 0, explosiveAcwr = 0, combinedAcwr = 0;
    QString riskLevel = QStringLiteral("INSUFFICIENT_DATA");
    double acuteHmld = 0, chronicHmld = 0, acuteExplosive = 0, chronicExplosive = 0, acuteHie = 0, chronicHie = 0;
    int64_t sessions7d = 0, sessions28d = 0;
    Json toMap() const;
};

// Training-load figures of one player's session rows. "Now" is Clock::instance().
class CoreLoadMetrics {
public:
    static constexpr int64_t kAcuteSeconds = 604800;    // 7 days
    static constexpr int64_t kChronicSeconds = 2419200; // 28 days

    // The ACWR map: hmld_acwr, explosive_acwr, combined_acwr, risk_level, acute_hmld,
    // chronic_hmld, acute_explosive, chronic_explosive, acute_hie, chronic_hie, sessions_7d,
    // sessions_28d, in that order. Without `asOf`, as of now.
    static Json calculateEnhancedACWR(const std::vector<SessionDataModel>& rows,
                                      std::optional<DateTime> asOf = std::nullopt);
    static Json calculateEnhancedACWR(LoadRowRefs rows, std::optional<DateTime> asOf = std::nullopt);
    static Json emptyACWR();
    // The same figures typed.
    static EnhancedAcwr enhancedACWR(LoadRowRefs rows, std::optional<DateTime> asOf = std::nullopt);
    // Risk level of a combined ratio.
    static QString riskLevelOf(double combinedAcwr);

    // 0-100; time since the last session, load trend and the ACWR as of now.
    static double calculateRecoveryScore(const std::vector<SessionDataModel>& rows,
                                         std::optional<DateTime> lastSessionDate);
    // 0-100; the ACWR as of now, recent "RED" sessions and the time since the last session.
    static double calculateFatigueIndex(const std::vector<SessionDataModel>& rows,
                                        std::optional<DateTime> lastSessionDate);
    // The same two measured at `at` instead of now (the ACWR too).
    static double calculateRecoveryScoreAt(LoadRowRefs rows, std::optional<DateTime> lastSessionDate, DateTime at);
    static double calculateFatigueIndexAt(LoadRowRefs rows, std::optional<DateTime> lastSessionDate, DateTime at);

    // Relative change of the mean HMLD of the first three rows against the next three.
    static double calculateLoadTrend(const std::vector<SessionDataModel>& rows);
    static double calculateLoadTrend(LoadRowRefs rows);
    // Mean HMLD over the rows that have one; 0 when none.
    static double calculateAverageHMLD(const std::vector<SessionDataModel>& rows);
    static double calculateAverageHMLD(LoadRowRefs rows);

    // False for a row whose top speed or time on pitch cannot be real.
    static bool _isPlausibleForLoad(const SessionDataModel& row);
};

} // namespace kv
