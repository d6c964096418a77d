/*
 * Holds the benchmark rows of one sport and category, filters them by grain and metric, checks
 * typed values and passes edits to the service. The notifier starts from default filters and posts
 * its first load. A new sport or category resets the grain and loads again, while a new grain or
 * metric only changes what visible() picks from the loaded rows. A write goes to the service first
 * and then reloads, so the list shows what was stored. Loads share a counter, so a reply overtaken
 * by a newer load changes nothing.
 */
#include "app/providers/admin/peer_benchmarks_provider.h"
#include "app/services/peer_benchmarks_service.h"
#include "app/config/metrics_glossary_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/sign_out.h"
#include "app/services/service_support.h"
#include "app/utils/domain_display.h"
#include "app/utils/error_texts.h"
#include "app/utils/mutation_failure.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <set>

namespace kv {

namespace {

// No value and blank text both come out empty, so the callers have one case to test and " "
// compares equal to none.
QString benchTrimmed(const std::optional<QString>& v) { return v ? v->trimmed() : QString(); }

// The member pointer lets one routine serve both groups and positions. The set drops duplicates
// after trimming and sorts by QString's own order, where case counts: "Wing" comes before "back".
QStringList benchDistinct(const std::vector<PeerBenchmarkRow>& rows, std::optional<QString> PeerBenchmarkRow::*field) {
    std::set<QString> seen;
    for (const PeerBenchmarkRow& r : rows) {
        const QString v = benchTrimmed(r.*field);
        if (!v.isEmpty()) seen.insert(v);
    }
    return QStringList(seen.begin(), seen.end());
}

// The prefix keeps names apart from the fixed grains: a group called "global" is "group:global",
// not "global".
const QString kGroupPrefix = QStringLiteral("group:");
const QString kPositionPrefix = QStringLiteral("pos:");

} // namespace

PeerBenchmarksState PeerBenchmarksState::copyWith(Patch p) const {
    PeerBenchmarksState s = *this;
    if (p.rows) s.rows = std::move(*p.rows);
    if (p.sport) s.sport = *p.sport;
    if (p.category) s.category = *p.category;
    if (p.grain) s.grain = *p.grain;
    if (p.metricKey) s.metricKey = *p.metricKey;
    // An empty optional in the patch means "leave as is", so removing the metric needs its own
    // flag. It is applied after metricKey and wins when both are given.
    if (p.clearMetricKey) s.metricKey.reset();
    if (p.isLoading) s.isLoading = *p.isLoading;
    // Copied even when empty, unlike the fields above, so any change that names no error clears
    // the last one.
    s.error = p.error;
    return s;
}

// A group grain takes only the rows for the group as a whole. A row with group "Midfielders" and
// position "Midfielder" belongs to "pos:Midfielder" but not to "group:Midfielders". Any text that
// is none of the known forms lets all rows through, as "all" does.
bool peerBenchmarkInGrain(const PeerBenchmarkRow& row, const QString& grain) {
    const QString group = benchTrimmed(row.positionGroup);
    const QString position = benchTrimmed(row.position);
    if (grain == QLatin1String("global")) return group.isEmpty() && position.isEmpty();
    if (grain.startsWith(kGroupPrefix)) return position.isEmpty() && group == grain.mid(kGroupPrefix.size());
    if (grain.startsWith(kPositionPrefix)) return position == grain.mid(kPositionPrefix.size());
    return true;
}

QString peerBenchmarkGrainLabel(const QString& grain) {
    if (grain == QLatin1String("global")) return QStringLiteral("Global");
    if (grain.startsWith(kGroupPrefix)) return grain.mid(kGroupPrefix.size());
    if (grain.startsWith(kPositionPrefix)) return grain.mid(kPositionPrefix.size());
    return QStringLiteral("All");
}

namespace {

// One typed value: none for empty text, else the number or the refusal.
std::optional<QString> readBenchValue(const QString& label, const QString& typed, const QLocale& locale, std::optional<double>& into) {
    // Emptied first, so a refused text leaves no earlier value behind.
    into.reset();
    const QString t = typed.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QLocale strict = locale;
    // In an English locale "1,234" is thus refused instead of being read as 1234, which matters to
    // someone who means a decimal comma.
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    double v = strict.toDouble(t, &ok);
    if (!ok) {
        // The second try reads the plain form with a point: in a German locale "7.5" fails above,
        // where the point separates groups, and gives 7.5 here.
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::RejectGroupSeparator);
        v = plain.toDouble(t, &ok);
    }
    // A parsed number may still be infinite or NaN. NaN has to stop here, because comparisons with
    // it are false and it would pass the sign and range checks.
    if (!ok || !std::isfinite(v)) return label + QStringLiteral(": \u201C") + t + QStringLiteral("\u201D is not a number.");
    if (v < 0) return label + QStringLiteral(" cannot be negative.");
    into = v;
    return std::nullopt;
}

} // namespace

// Also none when the glossary entry has no typical range; the typed values are then checked only
// for being numbers and not negative.
std::optional<PeerBenchmarkScale> peerBenchmarkScale(const QString& metricKey) {
    const std::optional<MetricDefinition> d = MetricsGlossaryService::instance().getById(metricKey);
    if (!d || !d->typicalRange) return std::nullopt;
    return PeerBenchmarkScale{d->typicalRange->min, d->typicalRange->max, d->unit};
}

PeerBenchmarkEntry readPeerBenchmarkEntry(const QString& metricKey, const QString& mean, const QString& p50, const QString& p90,
                                          const QLocale& locale) {
    PeerBenchmarkEntry e;
    const std::optional<PeerBenchmarkScale> scale = peerBenchmarkScale(metricKey);
    // The pointers lead into the entry, so the loop fills its three values in place, in the order
    // in which a problem is reported.
    for (auto [label, typed, into] : {std::tuple{QStringLiteral("Mean"), &mean, &e.mean}, std::tuple{QStringLiteral("P50"), &p50, &e.p50},
                                      std::tuple{QStringLiteral("P90"), &p90, &e.p90}}) {
        // The reading stands in the initializer and so happens for each field, even after an
        // earlier refusal; only the first problem is kept.
        if (std::optional<QString> problem = readBenchValue(label, *typed, locale, *into); problem && !e.problem) e.problem = problem;
        // Both ends are allowed: on a scale of 0 to 12, 12 passes and 12.1 is refused. The refused
        // number stays in the entry, so callers must look at the problem first.
        if (!e.problem && scale && *into && (**into < scale->min || **into > scale->max)) {
            // A count has no unit to name.
            const QString unit = scale->unit.isEmpty() || scale->unit == QLatin1String("count") ? QString() : QLatin1Char(' ') + scale->unit;
            e.problem = label + QStringLiteral(" must be between ") + peerBenchmarkValueText(scale->min) + QStringLiteral(" and ") +
                        peerBenchmarkValueText(scale->max) + unit + QLatin1Char('.');
        }
    }
    // Compared only when both are given. Mean 8 with P90 7.5 is refused, equal values pass, and
    // P50 takes no part.
    if (!e.problem && e.mean && e.p90 && *e.p90 < *e.mean) e.problem = QStringLiteral("P90 cannot be below the mean.");
    return e;
}

// Sport and category are not compared, so the rows must already be those of the new default. A
// blank group or position counts as none, and a row with a year does not clash.
std::optional<PeerBenchmarkRow> peerBenchmarkClash(const std::vector<PeerBenchmarkRow>& rows, const std::optional<QString>& positionGroup,
                                                   const std::optional<QString>& position, const QString& metricKey) {
    for (const PeerBenchmarkRow& r : rows)
        if (benchTrimmed(r.positionGroup) == benchTrimmed(positionGroup) &&
            benchTrimmed(r.position) == benchTrimmed(position) && r.metricKey == metricKey && !r.competitionYear)
            return r;
    return std::nullopt;
}

// Reads like "HSR / session for Global (2025, seed)".
QString peerBenchmarkRowInWords(const PeerBenchmarkRow& row) {
    return peerBenchmarkMetricLabel(row.metricKey) + QStringLiteral(" for ") + row.scopeLabel() + QStringLiteral(" (") + row.yearLabel() +
           QStringLiteral(", ") + (row.source.isEmpty() ? QStringLiteral("no source") : row.source) + QLatin1Char(')');
}

std::vector<PeerBenchmarkRow> PeerBenchmarksState::visible() const {
    std::vector<PeerBenchmarkRow> out;
    // An empty key counts as no metric filter.
    const bool byMetric = metricKey && !metricKey->isEmpty();
    for (const PeerBenchmarkRow& r : rows)
        if (peerBenchmarkInGrain(r, grain) && (!byMetric || r.metricKey == *metricKey)) out.push_back(r);
    return out;
}

QStringList PeerBenchmarksState::positionGroups() const { return benchDistinct(rows, &PeerBenchmarkRow::positionGroup); }
QStringList PeerBenchmarksState::positions() const { return benchDistinct(rows, &PeerBenchmarkRow::position); }

// Loaded rows win over the built-in table, and rows of the position without a group are passed
// over. The position must match exactly; the group is returned as stored.
std::optional<QString> inferPeerBenchmarkGroup(const std::vector<PeerBenchmarkRow>& rows, const QString& sport, const QString& position) {
    for (const PeerBenchmarkRow& r : rows)
        if (r.position == position && !benchTrimmed(r.positionGroup).isEmpty()) return *r.positionGroup;
    const QString builtIn = fallbackPositionGroup(sport, position);
    if (!builtIn.isEmpty()) return builtIn;
    return std::nullopt;
}

PeerBenchmarksState PeerBenchmarksNotifier::build() {
    const Ref r = ref();
    PeerBenchmarksNotifier* self = this;
    // Posted rather than called, because load() reads and sets the state that build() has yet to
    // return. The mounted check comes before self is used, as the holder may be gone by the time
    // the post runs.
    r.container().post([r, self] {
        if (r.mounted()) spawn(self->load(), "PeerBenchmarksNotifier.load");
    });
    return PeerBenchmarksState{};
}

QCoro::Task<void> PeerBenchmarksNotifier::load() {
    const LivenessGuard alive = guard();
    // If load 1 is waiting when load 2 starts, the counter stands at 2 and load 1 finds its own
    // number out of date when its reply comes.
    const uint64_t mine = ++sequence_;
    const QString sport = state().sport;
    const QString category = state().category;
    setState(state().copyWith({.isLoading = true}));
    std::shared_ptr<PeerBenchmarksService> service = ref().read(peerBenchmarksServiceProvider);
    std::optional<std::vector<PeerBenchmarkRow>> rows;
    std::exception_ptr failure;
    try {
        rows = co_await service->fetch(sport, category);
    } catch (...) {
        // Kept for later, so that a failure passes the same check for a dropped or overtaken load
        // as a reply does.
        failure = std::current_exception();
    }
    // The liveness test must come first: once the holder is gone, sequence_ may not be read.
    if (!alive.alive() || mine != sequence_) co_return;
    if (failure) {
        svc::log(QStringLiteral("[PeerBenchmarksNotifier] load failed: ") + exceptionText(failure));
        // The patch names no rows, so those of the last good load stay.
        setState(state().copyWith({.isLoading = false, .error = friendlyGraphQLError(failure)}));
        co_return;
    }
    // A grain whose group or position went with the rows reads "All" again and filters so.
    QString grain = state().grain;
    // The grain is taken after the reply, so one picked during the load counts. If the last "Wing"
    // row has gone, "pos:Wing" becomes "all"; "global" stays even with no rows.
    if (grain.startsWith(kGroupPrefix) || grain.startsWith(kPositionPrefix)) {
        bool found = false;
        for (const PeerBenchmarkRow& r : *rows) found = found || (peerBenchmarkInGrain(r, grain));
        if (!found) grain = QStringLiteral("all");
    }
    setState(state().copyWith({.rows = std::move(*rows), .grain = grain, .isLoading = false}));
}

QCoro::Task<void> PeerBenchmarksNotifier::setSport(QString sport) {
    if (sport == state().sport) co_return;
    // Must be set before load(), which takes the sport from the state. The metric filter is kept.
    setState(state().copyWith({.sport = sport, .grain = QStringLiteral("all")}));
    co_await load();
}

QCoro::Task<void> PeerBenchmarksNotifier::setCategory(QString category) {
    if (category == state().category) co_return;
    setState(state().copyWith({.category = category, .grain = QStringLiteral("all")}));
    co_await load();
}

void PeerBenchmarksNotifier::setGrain(const QString& grain) { setState(state().copyWith({.grain = grain})); }

void PeerBenchmarksNotifier::setMetricKey(std::optional<QString> key) {
    if (key && !key->isEmpty()) setState(state().copyWith({.metricKey = *key}));
    else setState(state().copyWith({.clearMetricKey = true}));
}

// The reload is skipped when the holder went away during the write, but a failure is still thrown
// to the caller.
QCoro::Task<void> PeerBenchmarksNotifier::insertDefault(PeerBenchmarkDefault row) {
    const LivenessGuard alive = guard();
    std::shared_ptr<PeerBenchmarksService> service = ref().read(peerBenchmarksServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->insertDefault(std::move(row));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MutationFailure(friendlyGraphQLError(failure));
    if (alive.alive()) co_await load();
}

// All three values are replaced: one left empty clears what was stored.
QCoro::Task<void> PeerBenchmarksNotifier::updateValues(QString id, std::optional<double> mean, std::optional<double> p50,
                                                       std::optional<double> p90) {
    const LivenessGuard alive = guard();
    std::shared_ptr<PeerBenchmarksService> service = ref().read(peerBenchmarksServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->updateValues(std::move(id), mean, p50, p90);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MutationFailure(friendlyGraphQLError(failure));
    if (alive.alive()) co_await load();
}

QCoro::Task<void> PeerBenchmarksNotifier::deleteRow(PeerBenchmarkRow row) {
    // Thrown inside a coroutine, so the caller meets it on awaiting the task, not at the call.
    if (row.isObserved()) throw MutationFailure(QStringLiteral("Observed peer aggregates cannot be deleted."));
    const LivenessGuard alive = guard();
    std::shared_ptr<PeerBenchmarksService> service = ref().read(peerBenchmarksServiceProvider);
    std::exception_ptr failure;
    try {
        co_await service->deleteRow(row.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw MutationFailure(friendlyGraphQLError(failure));
    if (alive.alive()) co_await load();
}

const Provider<std::shared_ptr<PeerBenchmarksService>> peerBenchmarksServiceProvider(
    [](Ref& ref) { return std::make_shared<PeerBenchmarksService>(ref.read(graphQLClientProvider)); });

// The factory runs again after each reset, while the static makes sure the sign-out callback is
// added only once. The reset is needed because a kept holder does not go away with its last
// listener.
const NotifierProvider<PeerBenchmarksNotifier> peerBenchmarksProvider(Lifetime::keepAlive, [] {
    // The next administrator starts from the defaults.
    static const bool registered = (addSignOutReset([](ProviderContainer& c) { c.invalidate(peerBenchmarksProvider); }), true);
    (void)registered;
    return std::make_unique<PeerBenchmarksNotifier>();
});

} // namespace kv
