#pragma once

#include "app/models/peer_benchmark_row.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PeerBenchmarksService;

// The rows of one sport and playing category and the page's filters over them.
struct PeerBenchmarksState {
    std::vector<PeerBenchmarkRow> rows;
    QString sport = QStringLiteral("rugby");
    QString category = QStringLiteral("Amateur");
    QString grain = QStringLiteral("all"); // "all", "global", "group:" + G or "pos:" + P
    std::optional<QString> metricKey;      // none: every metric
    bool isLoading = false;
    std::optional<QString> error;

    struct Patch {
        std::optional<std::vector<PeerBenchmarkRow>> rows = std::nullopt;
        std::optional<QString> sport = std::nullopt;
        std::optional<QString> category = std::nullopt;
        std::optional<QString> grain = std::nullopt;
        std::optional<QString> metricKey = std::nullopt;
        bool clearMetricKey = false;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<QString> error = std::nullopt; // cleared unless given
    };
    PeerBenchmarksState copyWith(Patch p) const;

    // The rows of the grain, then of the metric when one is set, in the order of `rows`.
    std::vector<PeerBenchmarkRow> visible() const;
    // The distinct groups (positions) of all rows, trimmed, empty ones dropped, sorted.
    QStringList positionGroups() const;
    QStringList positions() const;
};

// The values a benchmark of the metric may take, in the metric's unit: the scale of its glossary
// entry. None for a metric the glossary does not know.
struct PeerBenchmarkScale {
    double min = 0;
    double max = 0;
    QString unit; // as the glossary writes it ("m/s", "count", …)
};
std::optional<PeerBenchmarkScale> peerBenchmarkScale(const QString& metricKey);

// The three typed values of a benchmark of the metric, each read as the desktop's locale reads a
// number (or in the plain form with a point); empty text is no value. A value outside the metric's
// scale is refused.
struct PeerBenchmarkEntry {
    std::optional<double> mean, p50, p90;
    std::optional<QString> problem; // the first refusal in words; the values are then not to be saved
};
PeerBenchmarkEntry readPeerBenchmarkEntry(const QString& metricKey, const QString& mean, const QString& p50, const QString& p90,
                                          const QLocale& locale = QLocale());

// The row of one sport and category that a new default of theirs would clash with (same group,
// position and metric, and no year), and that row in words.
std::optional<PeerBenchmarkRow> peerBenchmarkClash(const std::vector<PeerBenchmarkRow>& rows, const std::optional<QString>& positionGroup,
                                                   const std::optional<QString>& position, const QString& metricKey);
QString peerBenchmarkRowInWords(const PeerBenchmarkRow& row);

// "All", "Global", the group or the position of a grain.
QString peerBenchmarkGrainLabel(const QString& grain);
// Whether a row belongs to a grain.
bool peerBenchmarkInGrain(const PeerBenchmarkRow& row, const QString& grain);
// The group of a position picked in the add dialog: that of the first loaded row of the position
// that has one, else the built-in group for the sport; none when neither knows it.
std::optional<QString> inferPeerBenchmarkGroup(const std::vector<PeerBenchmarkRow>& rows, const QString& sport,
                                               const QString& position);

// The peer benchmarks page's holder: kept for the run (until sign-out resets it). Each load
// takes a new number; a reply or failure of an older load is dropped.
class PeerBenchmarksNotifier : public Notifier<PeerBenchmarksState> {
public:
    PeerBenchmarksState build() override;
    // Never throw.
    QCoro::Task<void> load();
    QCoro::Task<void> refresh() { return load(); }
    QCoro::Task<void> setSport(QString sport);
    QCoro::Task<void> setCategory(QString category);
    void setGrain(const QString& grain);
    void setMetricKey(std::optional<QString> key);

    // Writes end with a reload; on failure they throw MutationFailure with the friendly text
    // and leave the state as it was.
    QCoro::Task<void> insertDefault(PeerBenchmarkDefault row);
    QCoro::Task<void> updateValues(QString id, std::optional<double> mean, std::optional<double> p50, std::optional<double> p90);
    // An observed row fails at once without a request (the backend refuses it too).
    QCoro::Task<void> deleteRow(PeerBenchmarkRow row);

private:
    uint64_t sequence_ = 0;
};

extern const Provider<std::shared_ptr<PeerBenchmarksService>> peerBenchmarksServiceProvider;
extern const NotifierProvider<PeerBenchmarksNotifier> peerBenchmarksProvider;

} // namespace kv
