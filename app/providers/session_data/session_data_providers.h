#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/session_data_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// Every session-data row of a session, newest first.
extern const FutureProviderFamily<std::vector<SessionDataModel>, QString> allSessionDataProvider;
// The full-session rows, one per player (the longest distance; on a tie the newer row).
extern const FutureProviderFamily<std::vector<SessionDataModel>, QString> sessionDataProvider;

// The segment title the analytics views look at, or none for the whole session. Forgotten
// when nothing watches it.
class AnalyticsSegmentSelection : public Notifier<std::optional<QString>>, public FamilyMember<QString> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void select(std::optional<QString> title) { setState(std::move(title)); }
};
extern const NotifierProviderFamily<AnalyticsSegmentSelection, QString> analyticsSegmentSelectionProvider;

// One row per player recomputed for the selected segment title (the full-session rows without
// a selection; empty when no segment carries the title). Players without cached chart points
// or without a matching segment are left out.
extern const FutureProviderFamily<std::vector<SessionDataModel>, QString> segmentFilteredSessionDataProvider;
// The distinct segment titles of the session, in order.
extern const FutureProviderFamily<std::vector<QString>, QString> uniqueSessionSegmentTitlesProvider;

// Where the cached chart points of a session-data row come from: none when there are none or
// the read failed (never throws). Replaceable for tests through overrideWith.
using CachedChartPointsLoader = std::function<QCoro::Task<std::optional<std::vector<GPSDataPoint>>>(QString sessionDataId)>;
extern const Provider<CachedChartPointsLoader> cachedChartPointsLoaderProvider;

} // namespace kv
