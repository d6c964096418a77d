/*
 * Stores cache rows through GraphQL mutations, so that a run either stores its full set or ends in
 * an exception. insertGpsCachePointsChunked cuts the rows into chunks and awaits
 * cacheInserterChunk for one at a time; that retries through cacheInserterSend, which turns
 * exceptions into a reply value. The ids an insert returns travel back up into one list, and
 * cacheInserterTakeBack deletes by that list when a later chunk gives up. No state outlives the
 * call.
 */
#include "app/services/gps_cache_inserter.h"

#include "app/graphql/client.h"
#include "app/services/service_support.h"
#include "app/services/client_source.h"
#include "platform/base/exception_text.h"
#include "platform/base/timer_source.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

namespace kv {

namespace {

// The ids come back so that a failed run can take back what it stored.
const char* const kCacheInserterInsertDoc =
    "mutation InsertGpsCachePoints($points: [gps_data_points_cache_insert_input!]!) {\n"
    "  insert_gps_data_points_cache(objects: $points) { affected_rows returning { id } }\n}";
// Deletes by row id and not by session, so other rows of the same session stay untouched.
const char* const kCacheInserterDeleteDoc =
    "mutation DeleteGpsCacheRows($ids: [uuid!]!) {\n"
    "  delete_gps_data_points_cache(where: {id: {_in: $ids}}) { affected_rows }\n}";

// Outcome of one chunk after its retries: ids are filled only together with stored = true, and a
// chunk that gave up comes back with the defaults.
struct CacheInserterChunkResult {
    bool stored = false;
    std::vector<std::string> ids;
};

// The mutation's result, or the text of what it threw.
struct CacheInserterReply {
    std::optional<QueryResult> result;
    // Readers test this first and dereference result only when it is empty, so a failed send has
    // to leave text here.
    QString thrown;
};

// Turning errors into a value lets the callers await a delete or a pause after a failure, which
// C++ forbids inside a catch handler. The parameters are taken by value so that they live in the
// coroutine frame while the request is pending.
QCoro::Task<CacheInserterReply> cacheInserterSend(std::shared_ptr<GraphQLClient> client, QString document,
                                                  Json variables) {
    QueryOptions o;
    o.document = std::move(document);
    o.variables = std::move(variables);
    o.fetchPolicy = FetchPolicy::networkOnly;
    CacheInserterReply reply;
    try {
        reply.result = co_await client->mutate(std::move(o));
    } catch (const std::exception& e) {
        reply.thrown = exceptionText(e);
    } catch (...) {
        reply.thrown = QStringLiteral("unknown error");
    }
    co_return reply;
}

// Picks the text ids out of the mutation's returning list. An entry without a text id is passed
// over, so the list can be shorter than affected_rows.
std::vector<std::string> cacheInserterIds(const Json& field) {
    std::vector<std::string> ids;
    if (!field.is_object() || !field.contains("returning") || !field["returning"].is_array()) return ids;
    for (const Json& r : field["returning"])
        if (r.is_object() && r.contains("id") && r["id"].is_string()) ids.push_back(r["id"].get<std::string>());
    return ids;
}

// Deletes the rows of the given ids; the number still there afterwards (all of them when
// the delete failed).
QCoro::Task<int> cacheInserterTakeBack(std::shared_ptr<GraphQLClient> client, std::vector<std::string> ids,
                                       QString tag) {
    if (ids.empty()) co_return 0;
    // Counted before the ids are moved into the variables, since the log lines and the result need
    // the number later.
    const int n = int(ids.size());
    Json variables = Json{{"ids", std::move(ids)}};
    const CacheInserterReply reply = co_await cacheInserterSend(client, QString::fromUtf8(kCacheInserterDeleteDoc),
                                                                std::move(variables));
    const QString failure = !reply.thrown.isEmpty()           ? reply.thrown
                            : reply.result->hasException()    ? reply.result->exception->toString()
                                                              : QString();
    if (!failure.isEmpty()) {
        svc::log(tag + QStringLiteral(": Could not remove %1 GPS cache point(s) of the failed insert: ").arg(n) + failure);
        co_return n;
    }
    svc::log(tag + QStringLiteral(": Removed %1 GPS cache point(s) of the failed insert").arg(n));
    co_return 0;
}

QCoro::Task<CacheInserterChunkResult> cacheInserterChunk(std::shared_ptr<GraphQLClient> client, Json chunk,
                                                         QString tag) {
    // Taken before the chunk is moved away; it is the number affected_rows must match.
    const int size = int(chunk.size());
    Json variables = Json{{"points", std::move(chunk)}};
    QString reason;
    for (int attempt = 1; attempt <= kGpsCacheChunkAttempts; ++attempt) {
        // The variables are copied into each send and not moved, because the next attempt needs
        // them again.
        const CacheInserterReply reply =
            co_await cacheInserterSend(client, QString::fromUtf8(kCacheInserterInsertDoc), variables);
        const QString head = tag + QStringLiteral(": Chunk insert attempt %1").arg(attempt);
        if (!reply.thrown.isEmpty()) {
            reason = reply.thrown;
            svc::log(head + QStringLiteral(" threw: ") + reason);
        } else if (reply.result->hasException()) {
            reason = reply.result->exception->toString();
            svc::log(head + QStringLiteral(" failed: ") + reason);
        } else {
            const Json* field = svc::field(reply.result->data, "insert_gps_data_points_cache");
            const Json* affected = field && field->is_object() && field->contains("affected_rows")
                                       ? &(*field)["affected_rows"]
                                       : nullptr;
            // A missing or non-integer affected_rows counts as 0, which fails the comparison below
            // and leads to another attempt.
            const int64_t count = affected && affected->is_number_integer() ? affected->get<int64_t>() : 0;
            std::vector<std::string> ids = field ? cacheInserterIds(*field) : std::vector<std::string>{};
            // Only an exact match counts as stored: 499 of 500 is treated as a failed attempt.
            if (count == size) co_return CacheInserterChunkResult{true, std::move(ids)};
            reason = QStringLiteral("affected_rows=%1, expected %2").arg(count).arg(size);
            svc::log(head + QStringLiteral(" affected_rows mismatch (") + reason + QLatin1Char(')'));
            // Whatever this attempt did store goes again, so the next attempt cannot double it.
            co_await cacheInserterTakeBack(client, std::move(ids), tag);
        }
        // No pause follows the last attempt, as nothing is left to wait for.
        if (attempt < kGpsCacheChunkAttempts)
            co_await TimerSource::instance().sleep(Duration::fromMilliseconds(300 * attempt));
    }
    // The reason is the last attempt's; earlier ones stand only in their own log lines.
    svc::log(tag + QStringLiteral(": Chunk insert permanently failed after %1 attempt(s): ").arg(kGpsCacheChunkAttempts) +
             reason);
    co_return CacheInserterChunkResult{};
}

} // namespace

// For expected 1200 and inserted 500 the text reads "inserted 500 of 1200 GPS cache points (700
// missing)".
GpsCacheIncompleteException::GpsCacheIncompleteException(int expected, int inserted)
    : std::runtime_error(QStringLiteral("GpsCacheIncompleteException: inserted %1 of %2 GPS cache points (%3 missing)")
                             .arg(inserted)
                             .arg(expected)
                             .arg(expected - inserted)
                             .toStdString()),
      expected(expected), inserted(inserted) {}

QCoro::Task<int> insertGpsCachePointsChunked(std::vector<Json> rows, QString logTag,
                                             std::shared_ptr<GraphQLClient> client) {
    if (rows.empty()) co_return 0;
    const int total = int(rows.size());
    int inserted = 0, chunks = 0;
    std::vector<std::string> written;
    for (size_t begin = 0; begin < rows.size(); begin += kGpsCacheChunkSize) {
        // The last chunk may be short: 1200 rows with a chunk size of 500 give 0 to 500, 500 to
        // 1000 and 1000 to 1200. Moving elements out below leaves rows.size() unchanged, so the
        // loop bound holds.
        const size_t end = std::min(rows.size(), begin + size_t(kGpsCacheChunkSize));
        Json chunk = Json::array();
        for (size_t i = begin; i < end; ++i) chunk.push_back(std::move(rows[i]));
        ++chunks;
        CacheInserterChunkResult r = co_await cacheInserterChunk(client, std::move(chunk), logTag);
        if (!r.stored) {
            // A partial cache would pass for a whole one: take back what this run stored.
            const int left = co_await cacheInserterTakeBack(client, std::move(written), logTag);
            // The log counts what was stored before the removal, the exception what is left after
            // it. If the second chunk of 1200 rows fails, the log says 500 of 1200 across 2
            // chunks, while the exception carries 0 when the delete succeeded.
            svc::log(logTag + QStringLiteral(": GPS cache incomplete — inserted %1 of %2 points across %3 chunk(s)")
                                  .arg(inserted)
                                  .arg(total)
                                  .arg(chunks));
            throw GpsCacheIncompleteException(total, left);
        }
        // Counted from the bounds, because the chunk itself has been moved away.
        inserted += int(end - begin);
        std::move(r.ids.begin(), r.ids.end(), std::back_inserter(written));
    }
    svc::log(logTag + QStringLiteral(": Inserted %1 GPS cache points (%2 chunk(s))").arg(inserted).arg(chunks));
    co_return inserted;
}

} // namespace kv
