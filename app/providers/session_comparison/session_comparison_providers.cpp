/*
 * Loads one metrics aggregate per session and builds the player comparison on top of them. The
 * summary provider watches the aggregates provider with the same ids, so new aggregates also renew
 * the summary. Failures differ between the two: the aggregates pass a failed row read on, while
 * the summary logs it and ends empty. A StateError, which also marks a replaced build, is rethrown
 * by both without a log line.
 */
#include "app/providers/session_comparison/session_comparison_providers.h"
#include "platform/base/log_categories.h"

#include "app/config/metric_catalog.h"
#include "app/providers/service_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/services/session_data_service.h"
#include "platform/base/exception_text.h"
#include "platform/state/watch_value.h"

#include <QDebug>

namespace kv {

namespace {

void comparisonLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

QCoro::Task<std::vector<SessionMetricsAggregate>> comparisonLoadAggregates(Ref ref, std::vector<QString> sessionIds) {
    if (sessionIds.empty()) co_return std::vector<SessionMetricsAggregate>{};
    try {
        std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
        // The rows and the metadata are read at the same time.
        QCoro::Task<std::vector<SessionDataModel>> rowsTask = service->getCompareSessionData(sessionIds);
        std::vector<SessionModel> metadata;
        std::exception_ptr metaFailure;
        try {
            // A metadata failure is kept for later instead of leaving at once, so that the row
            // read already under way is still awaited.
            metadata = co_await watchValue(ref, compareSessionMetaProvider(sessionIds));
        } catch (...) {
            metaFailure = std::current_exception();
        }
        // A failure of the rows throws here and fails the build, whereas a metadata failure below
        // costs only the metadata.
        std::vector<SessionDataModel> rows = co_await std::move(rowsTask);
        // The ref may have been dropped during the awaits, and a replaced build must not deliver
        // its result.
        if (!ref.mounted()) throw StateError("build replaced");
        if (metaFailure) {
            comparisonLog(QStringLiteral("Error fetching compare session meta: ") + exceptionText(metaFailure));
            metadata.clear();
        }
        co_return compareAggregatesFromBatchedRows(metadata, rows, sessionIds);
    } catch (const StateError&) {
        // This handler has to stand before the general one, which would log the replaced build as
        // an error.
        throw;
    } catch (const std::exception& e) {
        comparisonLog(QStringLiteral("Error fetching multiple session data: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

QCoro::Task<SessionComparisonSummary> comparisonLoadSummary(Ref ref, std::vector<QString> sessionIds) {
    if (sessionIds.size() < 2) co_return SessionComparisonSummary{};
    try {
        std::vector<SessionMetricsAggregate> aggregates = co_await watchValue(ref, multipleSessionDataProvider(sessionIds));
        // Two ids can still bring back fewer than two aggregates, and then there is nothing to
        // compare.
        if (aggregates.size() < 2) co_return SessionComparisonSummary{};
        aggregates = sortAggregatesChronologically(std::move(aggregates));
        if (!ref.mounted()) throw StateError("build replaced");
        // The teams are not awaited: without them the summary is built with an empty name map, and
        // the watch builds it again once they load.
        const AsyncValue<std::vector<TeamModel>> teams = ref.watch(teamsProvider);
        PlayerNameMap names;
        if (teams.kind() == AsyncValue<std::vector<TeamModel>>::Kind::data) names = comparePlayerNameMapFromTeams(*teams.valueOrNull());
        co_return SessionComparisonSummary::fromAggregates(std::move(aggregates), comparisonMetricsOf(allMetricColumns()), names);
    } catch (const StateError&) {
        throw;
    } catch (const std::exception& e) {
        comparisonLog(QStringLiteral("Error creating comparison summary: ") + QString::fromUtf8(e.what()));
    }
    co_return SessionComparisonSummary{};
}

} // namespace

const FutureProviderFamily<std::vector<SessionMetricsAggregate>, std::vector<QString>> multipleSessionDataProvider(
    &comparisonLoadAggregates);
const FutureProviderFamily<SessionComparisonSummary, std::vector<QString>> sessionComparisonSummaryProvider(
    &comparisonLoadSummary);

} // namespace kv
