#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/services/gps_data_processing/session_columns.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"
#include "platform/base/json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv {

using GPSPoints = std::span<const GPSDataPoint>;

// One run of hard acceleration or deceleration.
struct AccelerationEvent {
    DateTime startTime{};
    DateTime endTime{};
    double peakValue = 0;
    double maxVelocity = 0;
    bool isAcceleration = true;

    double durationSeconds() const { return double(endTime.difference(startTime).inMilliseconds()) / 1000.0; }
    bool isValidEvent() const { return durationSeconds() >= 0.3; }
    bool operator==(const AccelerationEvent&) const = default;
};

struct JumpDetectionResult {
    int jumpCount = 0;
    double jumpLoad = 0;             // g
    std::vector<double> landingPeaks; // g, in time order
    bool operator==(const JumpDetectionResult&) const = default;
};

struct ChangeOfDirectionResult {
    int codCount = 0;
    double codSeverityAvg = 0;   // degrees
    double lateralDistanceM = 0; // m
    Json imaEvents;              // {"total": n, "counts": {kind: {"low","medium","high"}}}
};

struct ImpactEvent {
    DateTime timestamp{};
    double peakG = 0;
    double speedBeforeMs = 0;
    double speedAfterMs = 0;
    double speedDropMs = 0;
    double postContactMeters = 0;

    Json toJson() const;
    bool operator==(const ImpactEvent&) const = default;
};

// Distances of calculateDistanceByZone, m.
struct ZoneDistances {
    double totalDistance = 0;
    double sprintDistance = 0;
    double hsrDistance = 0;
    double activityDistance = 0;

    // {"total_distance", "sprint_distance", "hsr_distance", "activity_distance"}
    Json toMap() const;
    bool operator==(const ZoneDistances&) const = default;
};

// Every sample-level figure of one session-data row, computed in one call that runs each
// shared detector (acceleration events per threshold, impacts, jumps) once.
struct SessionSampleMetrics {
    Duration duration; // first to last sample
    ZoneDistances distances;
    double maxSpeedMs = 0;
    double maxAcceleration = 0;
    int sprintEfforts = 0;
    int hsrEfforts = 0;
    Duration timeAbove90PercentMax; // zero without a personal maximum above 0
    double distanceToMaxSpeedM = 0;
    std::optional<double> peakDistance1minM;
    std::optional<double> peakDistance3minM;
    std::optional<double> peakDistance5minM;
    std::optional<int64_t> timeOnPitchSeconds;
    int dataGapsCount = 0;
    std::optional<double> gpsQualityPercentage;

    std::optional<Json> metabolicPowerZoneDistribution;
    double hmldDistanceM = 0;
    double hmldPerMin = 0;
    int hieCount = 0;
    double hiePerMin = 0;
    double energyKcal = 0;
    std::optional<double> metabolicPowerAvg;
    double loadScore = 0;
    std::optional<QString> sessionIntensity;

    int accelerations3ms = 0;
    int decelerations3ms = 0;
    // Tri-axial player load when any sample has accelX (then playerLoadTriaxial), else the load
    // from acceleration.
    std::optional<double> playerLoad;
    bool playerLoadTriaxial = false;
    std::optional<JumpDetectionResult> jumps;
    std::optional<ChangeOfDirectionResult> changeOfDirection;

    std::optional<std::vector<ImpactEvent>> impacts;
    int impactCount = 0; // impacts' length, else countImpacts
    std::optional<double> collisionLoad;
    int powerPlayCount = 0;
    std::optional<int> bowlingDeliveryCount;
    int rhieBoutCount = 0;
    std::optional<double> movementAreaM2;
};

// The core figures of a session, from its columns in one sweep; each equals its function's
// result over the points.
struct CoreSessionFigures {
    ZoneDistances distances;               // calculateDistanceByZone
    double maxSpeedMs = 0;                 // findMaxSpeed
    int accelerations = 0;                 // countHighAccelerations
    int decelerations = 0;                 // countHighDecelerations
    double energyKcal = 0;                 // calculateEnergy
    std::optional<double> powerScore;      // calculatePowerScore
    std::optional<double> playerLoad;      // calculatePlayerLoad
    bool operator==(const CoreSessionFigures&) const = default;
};

// Pure functions from one player's time-ordered samples to session metrics. No function
// sorts its input or throws; a NaN or infinite value is passed over wherever it would
// enter a sum, a maximum, a comparison or an event.
class MetricsCalculator {
public:
    using Thresholds = std::optional<MetricThresholds>;

    // Speed, distance and timing.
    static double findMaxSpeed(GPSPoints points);
    static double findMaxAcceleration(GPSPoints points);
    static ZoneDistances calculateDistanceByZone(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static int countSprintEfforts(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static int countHSREfforts(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static Duration calculateTimeAbove90PercentMax(GPSPoints points, std::optional<double> personalMaxSpeed);
    static double calculateDistanceToMaxSpeed(GPSPoints points);
    static std::optional<double> calculatePeakDistanceWindow(GPSPoints points, Duration window);
    static std::optional<int64_t> calculateTimeOnPitchSeconds(GPSPoints points);
    static int countDataGaps(GPSPoints points);
    static std::optional<double> calculateGPSQuality(GPSPoints points);

    // Metabolic power and load.
    static double calculateMetabolicPower(double speed, double acceleration);
    static std::optional<Json> calculateMetabolicPowerZones(GPSPoints points);
    static double calculateHMLD(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static double calculateHMLDPerMin(Duration duration, double hmld);
    static int detectHIE(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static double calculateHIEPerMin(int hieCount, Duration duration);
    static double calculateEnergy(GPSPoints points, std::optional<double> bodyMassKg = std::nullopt);
    static std::optional<double> calculatePowerScore(GPSPoints points);
    static double calculateLoadScore(int highAccelerations, Duration duration, int hieCount, int sprintEfforts,
                                     double hmld);
    static std::optional<QString> classifySessionIntensityOrNull(double hmldPerMin, double durationMinutes,
                                                                 std::optional<double> totalDistanceM = std::nullopt);

    // Acceleration events, player load, jumps and turns.
    static std::vector<AccelerationEvent> detectAccelerationEvents(GPSPoints points, double threshold);
    static int countHighAccelerations(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static int countHighDecelerations(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static std::optional<double> calculatePlayerLoad(GPSPoints points);
    static double calculatePlayerLoadFromAcceleration(GPSPoints points);
    static std::optional<JumpDetectionResult> detectJumps(GPSPoints points);
    static std::optional<ChangeOfDirectionResult> detectChangeOfDirectionAndIma(GPSPoints points);

    // Impacts, collisions, power plays, deliveries, repeated efforts and movement area.
    static std::optional<std::vector<ImpactEvent>> detectImpacts(GPSPoints points,
                                                                 const Thresholds& thresholds = std::nullopt);
    static std::optional<int> countImpactsGForce(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static int countImpacts(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static std::optional<double> calculateCollisionLoad(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static int countPowerPlays(GPSPoints points, const Thresholds& thresholds = std::nullopt);
    static std::optional<int> detectBowlingDeliveries(GPSPoints points);
    static int detectRhieBouts(GPSPoints points, const MetricThresholds& thresholds);
    static std::optional<double> calculateMovementArea(GPSPoints points);

    // The whole set of one row; each figure equals its function's result. `thresholds`
    // are the resolved (fixed-speed) set; the defaults when absent.
    static SessionSampleMetrics calculateSessionMetrics(GPSPoints points, const Thresholds& thresholds = std::nullopt,
                                                        std::optional<double> personalMaxSpeed = std::nullopt,
                                                        std::optional<double> bodyMassKg = std::nullopt);

    // The nine core figures in one sweep over columns: those a caller keeps, or (from the points)
    // small ones made a block at a time, which is how the application computes a session's figures.
    static CoreSessionFigures calculateCoreFigures(const SessionColumns& columns,
                                                   const Thresholds& thresholds = std::nullopt,
                                                   std::optional<double> bodyMassKg = std::nullopt);
    static CoreSessionFigures calculateCoreFigures(GPSPoints points, const Thresholds& thresholds = std::nullopt,
                                                   std::optional<double> bodyMassKg = std::nullopt);

    // The same figures from events the caller already holds.
    static int countHighAccelerations(const std::vector<AccelerationEvent>& eventsAtHighAccel, double highAccelMs2);
    static int countHighDecelerations(const std::vector<AccelerationEvent>& eventsAtHighDecel, double highDecelMs2);
    static int countPowerPlays(const std::vector<AccelerationEvent>& eventsAtPowerPlayAccel,
                               const MetricThresholds& thresholds);
    static double calculateCollisionLoad(const std::vector<ImpactEvent>& impacts);
};

} // namespace kv
