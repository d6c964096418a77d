#pragma once

#include "platform/base/clock.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kv {

// The seven stages of a return-to-play plan, in sequence order.
enum class RTPStage { injured, rest, activeRecovery, partialTraining, fullTraining, returnToPlay, monitoring };

QString rtpStageRowText(RTPStage s);              // "activeRecovery"
QString rtpStageDisplayName(RTPStage s);          // "Active Recovery"
double rtpStageProgressPercent(RTPStage s);       // 0, 10, 30, 50, 75, 90, 100
std::optional<RTPStage> rtpStageFromRowText(const QString& text); // exact row text
// One step along the sequence; none past either end.
std::optional<RTPStage> nextRTPStage(RTPStage s);
std::optional<RTPStage> previousRTPStage(RTPStage s);
// "name", "description", "targetLoadPercent", "duration", "criteria", "activities" per stage.
const std::map<RTPStage, Json>& rtpStageGuidelines();
// The stage's target share of the pre-injury distance baseline; none without a baseline.
std::optional<double> rtpTargetLoadFor(RTPStage stage, std::optional<double> baselineDistanceM);
QString rtpStageLabel(RTPStage stage); // "Complete Rest"

// One note of a plan.
class RTPNote {
public:
    QString id;
    DateTime date;
    QString note;
    QString authorId;
    QString authorName;
    std::optional<RTPStage> relatedStage; // an unknown stage text reads as `injured`

    static RTPNote fromJson(const Json& map);
    Json toJson() const;

    struct Values {
        QString authorId;
        QString authorName;
        QString note;
        std::optional<RTPStage> relatedStage = std::nullopt;
    };
    // Dated now, with the id "note_" and the epoch milliseconds.
    static RTPNote create(const Values& v, const Clock& clock = Clock::instance());
};

// One completed stage period.
class RTPStageHistory {
public:
    RTPStage stage = RTPStage::injured;
    DateTime startDate;
    std::optional<DateTime> endDate;
    int64_t daysInStage = 0;
    std::optional<QString> notes;
    bool successful = false; // false for a period ended by a step back

    static RTPStageHistory fromJson(const Json& map);
    Json toJson() const;
};

// One training load entry.
class RTPLoadData {
public:
    DateTime date;
    RTPStage stage = RTPStage::injured;
    double load = 0; // total distance in metres
    std::optional<double> targetLoad;
    QString sessionType;
    std::optional<QString> notes;
    std::optional<bool> targetMet;

    static RTPLoadData fromJson(const Json& map);
    Json toJson() const;
};

struct ReturnToPlayProgressionPatch {
    std::optional<double> baselineDistanceM = std::nullopt;
    std::optional<DateTime> completedDate = std::nullopt;
    std::optional<RTPStage> currentStage = std::nullopt;
    std::optional<bool> isActive = std::nullopt;
    std::optional<std::vector<RTPLoadData>> loadData = std::nullopt;
    std::optional<bool> medicalClearance = std::nullopt;
    std::optional<DateTime> medicalClearanceDate = std::nullopt;
    std::optional<QString> medicalNotes = std::nullopt;
    std::optional<std::vector<RTPNote>> notes = std::nullopt;
    std::optional<double> progressPercent = std::nullopt;
    std::optional<std::vector<RTPStageHistory>> stageHistory = std::nullopt;
    std::optional<DateTime> stageStartDate = std::nullopt;
};

// One injured player's plan back to full play (a row of return_to_play). No equality of its own.
class ReturnToPlayProgression {
public:
    QString id; // empty until the backend assigns one
    QString playerId;
    QString playerName;
    QString injuryType;
    QString injuryDescription;
    DateTime injuryDate; // as written
    std::optional<DateTime> expectedReturnDate;
    RTPStage currentStage = RTPStage::injured;
    DateTime stageStartDate;
    double progressPercent = 0; // follows currentStage
    std::vector<RTPStageHistory> stageHistory;
    bool medicalClearance = false;
    std::optional<DateTime> medicalClearanceDate;
    std::optional<QString> medicalNotes;
    std::optional<double> baselineDistanceM;
    std::vector<RTPNote> notes;
    std::vector<RTPLoadData> loadData;
    bool isActive = true;
    std::optional<DateTime> completedDate;
    DateTime createdAt;

    // Throws RowFormatException for a missing or mistyped value and std::invalid_argument when
    // "current_stage" is not a stage.
    static ReturnToPlayProgression fromRow(const Json& row);

    struct Values {
        QString playerId;
        QString playerName;
        QString injuryType;
        QString injuryDescription;
        std::optional<DateTime> expectedReturnDate = std::nullopt;
    };
    // A new, unsaved plan at `injured`, started now.
    static ReturnToPlayProgression create(const Values& v, const Clock& clock = Clock::instance());

    // Every column but id, player_id, baseline_distance_m and created_at.
    Json toUpdateSet() const;
    // player_id and baseline_distance_m, then the update set.
    Json toInsertInput() const;

    // Given values replace their fields; nothing can be cleared.
    ReturnToPlayProgression copyWith(const ReturnToPlayProgressionPatch& p) const;
    QString toString() const;
};

// "2025-03-07" of the time's own calendar date.
QString dateOnlyText(const DateTime& t);

} // namespace kv
