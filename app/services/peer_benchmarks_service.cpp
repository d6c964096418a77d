/*
 * Reads and edits the `position_age_benchmarks` table through fixed GraphQL documents, one for
 * each method. A method turns its arguments into JSON variables, sends them through the
 * administrator helpers in `svc`, and hands the reply to throwOnError before using anything in it.
 * Only fetch converts the returned rows; the writes drop theirs, so a caller that wants the stored
 * values must fetch again. Nothing is kept between calls, and the client is asked for anew on each
 * one.
 */
#include "app/services/peer_benchmarks_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// A macro rather than a constant, because it is spliced into the documents by joining adjacent
// string literals. A column added here reaches the list, insert and update replies together.
#define KV_BENCH_COLUMNS "id sport competition_year category position_group position metric_key sample_size mean p50 p90 source computed_at"

// The year is sorted on but not filtered, so one metric and position can come back several times,
// once for each stored year.
const char* const kBenchmarksQuery = "query AdminPositionAgeBenchmarks($sport: String!, $category: String!) {\n"
                                     "  position_age_benchmarks(where: {sport: {_eq: $sport}, category: {_eq: $category}}, "
                                     "order_by: [{metric_key: asc}, {position_group: asc_nulls_first}, {position: asc_nulls_first}, "
                                     "{competition_year: desc_nulls_last}]) { " KV_BENCH_COLUMNS " }\n}";

// The year, sample size and source are written into the text instead of being variables, so no
// caller can store a default that looks like a measured row.
const char* const kBenchmarkInsert =
    "mutation AdminInsertPositionAgeBenchmark($sport: String!, $category: String!, $positionGroup: String, $position: String, "
    "$metricKey: String!, $mean: float8, $p50: float8, $p90: float8) {\n"
    "  insert_position_age_benchmarks_one(object: {sport: $sport, category: $category, position_group: $positionGroup, "
    "position: $position, metric_key: $metricKey, mean: $mean, p50: $p50, p90: $p90, competition_year: null, sample_size: 0, "
    "source: \"admin\"}) { " KV_BENCH_COLUMNS " }\n}";

// The `_set` names all of mean, p50 and p90, so an edit replaces the three together; a caller
// changing one must send the other two as well.
const char* const kBenchmarkUpdate =
    "mutation AdminUpdatePositionAgeBenchmark($id: uuid!, $mean: float8, $p50: float8, $p90: float8) {\n"
    "  update_position_age_benchmarks_by_pk(pk_columns: {id: $id}, _set: {mean: $mean, p50: $p50, p90: $p90, source: \"admin\", "
    "computed_at: \"now()\"}) { " KV_BENCH_COLUMNS " }\n}";

const char* const kBenchmarkDelete =
    "mutation AdminDeletePositionAgeBenchmark($id: uuid!) { delete_position_age_benchmarks_by_pk(id: $id) { id } }";

#undef KV_BENCH_COLUMNS

// Missing and empty text both become JSON null. An empty string would be stored as a value of its
// own and would lose the nulls-first place in the list order.
Json benchText(const std::optional<QString>& v) {
    if (!v || v->isEmpty()) return nullptr;
    return v->toStdString();
}

} // namespace

QCoro::Task<std::vector<PeerBenchmarkRow>> PeerBenchmarksService::fetch(QString sport, QString category) {
    Json variables = {{"sport", sport.toStdString()}, {"category", category.toStdString()}};
    QueryResult result = co_await svc::adminQuery(client_(), QString::fromUtf8(kBenchmarksQuery), std::move(variables));
    // The error check comes first, so a failed request throws instead of passing for an empty
    // list.
    svc::throwOnError(result, QStringLiteral("[PeerBenchmarksService] Error fetching benchmarks: "));
    co_return svc::convertRows<PeerBenchmarkRow>(result.data, "position_age_benchmarks", "[PeerBenchmarksService]", &PeerBenchmarkRow::fromGraphql);
}

QCoro::Task<void> PeerBenchmarksService::insertDefault(PeerBenchmarkDefault row) {
    Json variables = {{"sport", row.sport.toStdString()},
                      {"category", row.category.toStdString()},
                      {"positionGroup", benchText(row.positionGroup)},
                      {"position", benchText(row.position)},
                      {"metricKey", row.metricKey.toStdString()},
                      {"mean", svc::orNull(row.mean)},
                      {"p50", svc::orNull(row.p50)},
                      {"p90", svc::orNull(row.p90)}};
    QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kBenchmarkInsert), std::move(variables));
    svc::throwOnError(result, QStringLiteral("[PeerBenchmarksService] Error adding a default: "));
}

QCoro::Task<void> PeerBenchmarksService::updateValues(QString id, std::optional<double> mean, std::optional<double> p50,
                                                      std::optional<double> p90) {
    Json variables = {{"id", id.toStdString()}, {"mean", svc::orNull(mean)}, {"p50", svc::orNull(p50)}, {"p90", svc::orNull(p90)}};
    QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kBenchmarkUpdate), std::move(variables));
    svc::throwOnError(result, QStringLiteral("[PeerBenchmarksService] Error saving values: "));
}

QCoro::Task<void> PeerBenchmarksService::deleteRow(QString id) {
    Json variables = {{"id", id.toStdString()}};
    QueryResult result = co_await svc::adminMutate(client_(), QString::fromUtf8(kBenchmarkDelete), std::move(variables));
    svc::throwOnError(result, QStringLiteral("[PeerBenchmarksService] Error deleting a row: "));
}

} // namespace kv
