#pragma once
// Chart-cache rows into gps_data_points_cache, in chunks with retries.

#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kv {

class GraphQLClient;

// Fewer cache rows stored than were given.
class GpsCacheIncompleteException : public std::runtime_error {
public:
    GpsCacheIncompleteException(int expected, int inserted);
    int expected;
    int inserted;
};

constexpr int kGpsCacheChunkSize = 500;
constexpr int kGpsCacheChunkAttempts = 3;

// Sends the rows in chunks of kGpsCacheChunkSize, one after another, each tried up to
// kGpsCacheChunkAttempts times (300 ms, then 600 ms between attempts). Gives the number stored.
// When a chunk still fails, the rows this call stored are deleted again (a cache is whole or
// absent) and GpsCacheIncompleteException is thrown with what is left of them. `logTag` starts
// the log lines.
QCoro::Task<int> insertGpsCachePointsChunked(std::vector<Json> rows, QString logTag, std::shared_ptr<GraphQLClient> client);

} // namespace kv
