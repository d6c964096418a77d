/*
 * Drives one replay service and mirrors what it does into a state that pages can watch. Controls
 * go straight to the service, and some also patch the state at once; the service's stream events
 * are queued and patched in later. A load creates the service if needed, settles the thresholds,
 * then reads the file. Until the service exists the playback controls do nothing.
 */
#include "app/providers/ble_simulation_provider.h"

#include "app/providers/graphql_client_provider.h"
#include "app/services/ble_simulation_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"

#include <QMetaObject>
#include <QObject>

namespace kv {

namespace {
QObject* s_bleSimContext() {
    static QObject* context = new QObject; // lives as long as the process
    return context;
}
QString bleSimClock(Duration d) {
    // Minutes are not carried into hours, and the width of 2 is only a minimum: 95 s gives "01:35"
    // and 6000 s gives "100:00".
    const int64_t s = d.inSeconds();
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

BLESimulationState BLESimulationState::copyWith(const BLESimulationStatePatch& p) const {
    BLESimulationState s = *this;
    // value_or tells an absent field from a false or zero one, so a patch with progress 0.0 really
    // sets it to 0.
    s.isInitialized = p.isInitialized.value_or(isInitialized);
    s.isLoading = p.isLoading.value_or(isLoading);
    s.status = p.status.value_or(status);
    s.progress = p.progress.value_or(progress);
    s.currentPosition = p.currentPosition.value_or(currentPosition);
    s.totalDuration = p.totalDuration.value_or(totalDuration);
    s.dataPointCount = p.dataPointCount.value_or(dataPointCount);
    s.playbackSpeed = p.playbackSpeed.value_or(playbackSpeed);
    s.loopEnabled = p.loopEnabled.value_or(loopEnabled);
    if (p.liveMetrics) s.liveMetrics = p.liveMetrics;
    if (p.currentDataPoint) s.currentDataPoint = p.currentDataPoint;
    if (p.errorMessage) s.errorMessage = p.errorMessage;
    return s;
}

QString BLESimulationState::formattedDuration() const { return bleSimClock(totalDuration); }
QString BLESimulationState::formattedPosition() const { return bleSimClock(currentPosition); }

BLESimulationNotifier::~BLESimulationNotifier() { _cleanup(); }

std::optional<MetricThresholds> BLESimulationNotifier::thresholds() const {
    return service_ ? service_->thresholds() : std::nullopt;
}

BLESimulationState BLESimulationNotifier::build() {
    ref().onDispose([this] { _cleanup(); });
    return BLESimulationState{};
}

void BLESimulationNotifier::initialize() {
    // Every load calls this, so an existing service is kept and its streams are not subscribed
    // twice.
    if (service_) return;
    service_ = std::make_unique<BLESimulationService>();
    service_->setMaxFileBytes(ref().read(playbackMaxFileBytesProvider));
    BLESimulationService* s = service_.get();
    // Events reach the state after the tick that made them has finished (queued on the event loop).
    auto later = [this](std::function<void()> fn) {
        // The context object outlives the notifier, so Qt will not drop the call when the notifier
        // goes. The weakly held flag does that: once _cleanup() replaces alive_, lock() yields
        // null and fn is skipped.
        QMetaObject::invokeMethod(
            s_bleSimContext(), [alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
                if (const auto a = alive.lock(); a && *a) fn();
            },
            Qt::QueuedConnection);
    };
    stateSub_ = s->stateStream.listen([this, s, later](const SimulationState& st) {
        later([this, s, st] {
            // The captured pointer is compared with the current service before it is used, so an
            // event from a replaced service is dropped without touching it.
            if (service_.get() != s) return;
            // Progress and position are read on delivery, so they can be newer than the status
            // that was queued.
            patch({.status = st, .progress = s->progress(), .currentPosition = s->currentPosition(), .totalDuration = s->totalDuration()});
        });
    });
    metricsSub_ = s->metricsStream.listen([this, s, later](const LiveMetrics& m) {
        later([this, s, m] {
            if (service_.get() != s) return;
            patch({.progress = s->progress(), .currentPosition = s->currentPosition(), .liveMetrics = m});
        });
    });
    dataSub_ = s->dataStream.listen([this, s, later](const GPSDataPoint& p) {
        later([this, s, p] {
            if (service_.get() == s) patch({.currentDataPoint = p});
        });
    });
    patch({.isInitialized = true});
}

QCoro::Task<void> BLESimulationNotifier::loadFromFile(QString path, std::optional<QString> sessionId) {
    initialize();
    // The notifier can go away while the coroutine is suspended, so this guard and service_ are
    // checked after the awaits, before members are used again.
    const LivenessGuard alive = guard();
    patch({.isLoading = true});
    std::optional<MetricThresholds> thresholds;
    if (sessionId && !sessionId->isEmpty()) {
        try {
            SessionDataService data(ref().read(graphQLClientProvider));
            auto resolve = data.resolveSessionThresholds(*sessionId);
            thresholds = co_await std::move(resolve);
        } catch (const std::exception& e) {
            // A failed lookup does not stop the load: thresholds stays empty and the defaults
            // apply.
            qCDebug(kvApp).noquote() << QStringLiteral("[BLESimulationNotifier] session thresholds not read: ") + exceptionText(e);
        }
        if (!alive.alive() || !service_) co_return;
    }
    // Passed on even when empty, so that the bounds of a previously loaded session do not stay in
    // use.
    service_->setThresholds(thresholds);
    std::optional<QString> failure;
    try {
        co_await service_->loadFromFile(path);
    } catch (const std::exception& e) {
        // The failure is only noted here, so the liveness check below comes before any patch,
        // whether the load worked or not.
        failure = exceptionText(e);
    }
    if (!alive.alive() || !service_) co_return;
    if (failure) {
        patch({.isLoading = false, .status = SimulationState::error, .errorMessage = failure});
        co_return;
    }
    patch({.isLoading = false, .status = service_->state(), .totalDuration = service_->totalDuration(),
           .dataPointCount = service_->dataPointCount()});
}

void BLESimulationNotifier::start() {
    if (service_) service_->start();
}
void BLESimulationNotifier::pause() {
    if (service_) service_->pause();
}
void BLESimulationNotifier::resume() {
    if (service_) service_->resume();
}

void BLESimulationNotifier::stop() {
    if (!service_) return;
    service_->stop();
    // Only progress and position are reset here. The status changes through the state stream or a
    // load.
    patch({.progress = 0.0, .currentPosition = Duration()});
}

void BLESimulationNotifier::seekTo(double fraction) {
    if (!service_) return;
    service_->seekTo(fraction);
    patch({.progress = fraction, .currentPosition = service_->currentPosition()});
}

void BLESimulationNotifier::setPlaybackSpeed(double speed) {
    if (!service_) return;
    service_->setPlaybackSpeed(speed);
    patch({.playbackSpeed = speed});
}

void BLESimulationNotifier::toggleLoop() {
    if (!service_) return;
    const bool next = !state().loopEnabled;
    service_->setLoopEnabled(next);
    patch({.loopEnabled = next});
}

std::shared_ptr<const std::vector<GPSDataPoint>> BLESimulationNotifier::allDataPoints() {
    // Before the first load callers get an empty list, not null.
    if (!service_) return std::make_shared<const std::vector<GPSDataPoint>>();
    return service_->allDataPoints();
}

// Runs from the dispose hook and again from the destructor, so it must cope with the service
// already being gone.
void BLESimulationNotifier::_cleanup() {
    if (service_) {
        // The subscriptions end before dispose(), so nothing the service emits while shutting down
        // is queued.
        service_->stateStream.cancel(stateSub_);
        service_->metricsStream.cancel(metricsSub_);
        service_->dataStream.cancel(dataSub_);
        service_->dispose();
    }
    *alive_ = false;
    // A fresh flag makes the notifier usable again: a later initialize() hands this one to its
    // events, while those queued earlier still refer to the old one.
    alive_ = std::make_shared<bool>(true);
    service_.reset();
}

const NotifierProvider<BLESimulationNotifier> bLESimulationProvider;

const Provider<qint64> playbackMaxFileBytesProvider([](Ref&) -> qint64 {
    bool ok = false;
    // Unset or non-numeric text leaves ok false, and zero or less is refused, so these fall back
    // to the default. A value of 2 gives 2097152 bytes.
    const qint64 mb = qEnvironmentVariable("KV_PLAYBACK_MAX_FILE_MB").toLongLong(&ok);
    return ok && mb > 0 ? mb * 1024 * 1024 : BLESimulationService::kDefaultMaxFileBytes;
});

} // namespace kv
