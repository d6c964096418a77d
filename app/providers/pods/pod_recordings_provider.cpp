/*
 * Loads one pod's recordings through the pod service, as a provider keyed by pod id.
 */
#include "app/providers/pods/pod_recordings_provider.h"

#include "app/providers/pods/pods_provider.h"
#include "app/services/pod_service.h"

namespace kv {

namespace {

// Both parameters are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<std::vector<PodRecording>> podRecordings(Ref ref, QString podId) {
    std::shared_ptr<PodService> service = ref.read(podServiceProvider); // outlives the request
    co_return co_await service->getPodRecordings(std::move(podId));
}

} // namespace

const FutureProviderFamily<std::vector<PodRecording>, QString> podRecordingsProvider(&podRecordings);

// Invalidates this pod's entry alone; other pods keep theirs.
void reloadPodRecordings(ProviderContainer& container, const QString& podId) { container.invalidate(podRecordingsProvider(podId)); }

} // namespace kv
