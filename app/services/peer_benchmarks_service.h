#pragma once

#include "app/models/peer_benchmark_row.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The operations of the peer benchmarks page on `position_age_benchmarks`, in the
// platform-administrator role. Holds no state; each call throws the reply's error.
class PeerBenchmarksService {
public:
    explicit PeerBenchmarksService(ClientSource client) : client_(std::move(client)) {}
    // Rows of one sport and category by metric, group and position (nulls first), then year
    // (newest first, nulls last); a missing list is empty.
    QCoro::Task<std::vector<PeerBenchmarkRow>> fetch(QString sport, QString category);
    // A default for every year (source "admin", no sample); no conflict clause.
    QCoro::Task<void> insertDefault(PeerBenchmarkDefault row);
    // New values (a missing one sets null); the row becomes an admin row computed now.
    QCoro::Task<void> updateValues(QString id, std::optional<double> mean, std::optional<double> p50, std::optional<double> p90);
    QCoro::Task<void> deleteRow(QString id);

private:
    ClientSource client_;
};

} // namespace kv
