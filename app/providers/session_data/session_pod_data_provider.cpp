#include "app/providers/session_data/session_pod_data_provider.h"
#include "platform/base/log_categories.h"

#include "app/models/player_model.h"
#include "app/models/pod_model.h"
#include "app/models/session_model.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <QDebug>
#include <algorithm>
#include <map>

namespace kv {

namespace {

void podDataLog(const QString& line) { qCDebug(kvSync).noquote() << line; }

double podDataSum(const std::vector<SessionDataModel>& rows, std::optional<double> SessionDataModel::*field) {
    double s = 0;
    for (const auto& r : rows) s += (r.*field).value_or(0);
    return s;
}

int64_t podDataSumWhole(const std::vector<SessionDataModel>& rows, std::optional<int64_t> SessionDataModel::*field) {
    int64_t s = 0;
    for (const auto& r : rows) s += (r.*field).value_or(0);
    return s;
}

double podDataMax(const std::vector<SessionDataModel>& rows, std::optional<double> SessionDataModel::*field) {
    double m = 0;
    bool any = false;
    for (const auto& r : rows) {
        double v = (r.*field).value_or(0);
        m = any ? std::max(m, v) : v;
        any = true;
    }
    return m;
}

double podDataMean(const std::vector<SessionDataModel>& rows, std::optional<double> SessionDataModel::*field) {
    return podDataSum(rows, field) / double(rows.size());
}

// Summed distance over summed minutes, the minutes of each row taken from its own distance and
// per-minute rate; none when no row gives a duration.
std::optional<double> podDataDistancePerMin(const std::vector<SessionDataModel>& rows) {
    double distance = 0, minutes = 0;
    for (const auto& r : rows) {
        double d = r.total_distance_m.value_or(0), rate = r.distance_per_min.value_or(0);
        if (d > 0 && rate > 0) {
            distance += d;
            minutes += d / rate;
        }
    }
    if (minutes <= 0) return std::nullopt;
    return distance / minutes;
}

QCoro::Task<std::vector<PodGPSDataModel>> podDataLoad(Ref ref, QString sessionId) {
    std::vector<SessionDataModel> rows = co_await watchValue(ref, sessionDataProvider(sessionId));
    SessionModel session = co_await watchValue(ref, sessionContextProvider(sessionId));
    std::map<QString, std::vector<SessionDataModel>> byPod;
    for (const auto& r : rows)
        if (r.pod_id) byPod[*r.pod_id].push_back(r);

    const DateTime now = Clock::instance().now();
    std::vector<PodGPSDataModel> out;
    const auto assignments = session.player_pod_assignments.value_or(std::vector<PlayerPodAssignmentModel>{});
    size_t index = 0;
    try {
        for (; index < assignments.size(); ++index) {
            const auto& a = assignments[index];
            if (a.unassigned_at) continue;
            auto group = byPod.find(a.pod_id);
            const std::vector<SessionDataModel> none;
            const auto& podRows = group != byPod.end() ? group->second : none;
            PodGPSDataModel entry;
            entry.podId = a.pod_id;
            entry.podName = a.pod ? a.pod->name : std::nullopt;
            entry.playerId = a.player_id;
            entry.playerName = a.player ? std::optional<QString>(a.player->displayName()) : std::nullopt;
            entry.data = mergePodRows(podRows);
            entry.syncStatus = podSyncStatusFromData(podRows, now);
            entry.batteryPercentage = a.pod ? a.pod->batteryPercentage : std::nullopt;
            out.push_back(std::move(entry));
        }
    } catch (const std::exception& e) {
        podDataLog(QStringLiteral("[sessionPodData] ERROR processing assignment ") + QString::number(index) +
                   QStringLiteral(": ") + exceptionText(e));
        podDataLog(QStringLiteral("[sessionPodData] ERROR: ") + exceptionText(e));
        throw;
    }
    co_return out;
}

} // namespace

SessionDataModel mergePodRows(const std::vector<SessionDataModel>& rows) {
    if (rows.empty()) return SessionDataModel{};
    if (rows.size() == 1) return rows.front();
    const SessionDataModel& first = rows.front();
    const SessionDataModel& last = rows.back();
    SessionDataModel m;
    m.full_or_drill = QStringLiteral("FULL");
    m.id = first.id;
    m.session_id = first.session_id;
    m.player_id = first.player_id;
    m.pod_id = first.pod_id;
    m.session_type = last.session_type;
    m.session_intensity = last.session_intensity;
    m.ball_in_play = last.ball_in_play;
    m.processed_at = last.processed_at;
    m.total_distance_m = podDataSum(rows, &SessionDataModel::total_distance_m);
    m.hmld_distance_m = podDataSum(rows, &SessionDataModel::hmld_distance_m);
    m.activity_distance_2ms = podDataSum(rows, &SessionDataModel::activity_distance_2ms);
    m.hsr_distance_m = podDataSum(rows, &SessionDataModel::hsr_distance_m);
    m.sprint_distance_m = podDataSum(rows, &SessionDataModel::sprint_distance_m);
    m.explosive_distance_m = podDataSum(rows, &SessionDataModel::explosive_distance_m);
    m.hsr_efforts = podDataSumWhole(rows, &SessionDataModel::hsr_efforts);
    m.sprint_efforts = podDataSumWhole(rows, &SessionDataModel::sprint_efforts);
    m.accelerations_3ms = podDataSumWhole(rows, &SessionDataModel::accelerations_3ms);
    m.decelerations_3ms = podDataSumWhole(rows, &SessionDataModel::decelerations_3ms);
    m.hie_count = podDataSumWhole(rows, &SessionDataModel::hie_count);
    m.data_gaps_count = podDataSumWhole(rows, &SessionDataModel::data_gaps_count);
    m.max_speed_ms = podDataMax(rows, &SessionDataModel::max_speed_ms);
    m.max_acceleration = podDataMax(rows, &SessionDataModel::max_acceleration);
    m.load_score = podDataMean(rows, &SessionDataModel::load_score);
    m.fatigue_index = podDataMean(rows, &SessionDataModel::fatigue_index);
    m.recovery_score = podDataMean(rows, &SessionDataModel::recovery_score);
    double quality = 0;
    int withQuality = 0;
    for (const auto& r : rows)
        if (r.gps_quality_percentage) {
            quality += *r.gps_quality_percentage;
            ++withQuality;
        }
    if (withQuality) m.gps_quality_percentage = quality / withQuality;
    const double total = *m.total_distance_m;
    if (total > 0) {
        m.hmld_percentage = *m.hmld_distance_m / total * 100.0;
        m.activity_percentage = *m.activity_distance_2ms / total * 100.0;
        m.distance_per_min = podDataDistancePerMin(rows);
    }
    return m;
}

PodSyncStatus podSyncStatusFromData(const std::vector<SessionDataModel>& rows, const DateTime& now) {
    if (rows.empty()) return PodSyncStatus::noData;
    const SessionDataModel* latest = nullptr;
    for (const auto& r : rows) {
        if (!latest) {
            latest = &r;
            continue;
        }
        if (!r.processed_at) {
            if (!latest->processed_at) latest = &r;
            continue;
        }
        if (!latest->processed_at || *r.processed_at >= *latest->processed_at) latest = &r;
    }
    if (!latest->processed_at) return PodSyncStatus::pending;
    if (now.difference(*latest->processed_at).inHours() > 24) return PodSyncStatus::stale;
    if (latest->gps_quality_percentage && *latest->gps_quality_percentage < 70) return PodSyncStatus::error;
    if (latest->data_gaps_count.value_or(0) >= 6) return PodSyncStatus::error;
    return PodSyncStatus::synced;
}

const FutureProviderFamily<std::vector<PodGPSDataModel>, QString> sessionPodDataProvider(&podDataLoad);

} // namespace kv
