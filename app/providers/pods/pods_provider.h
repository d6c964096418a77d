#pragma once

#include "app/models/pod_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PodService;

namespace pods {

// The signed-in coach's pods, in the service's order (by name). Every change goes to the
// backend and ends with a fresh read of the whole list; a failed load or change replaces the
// list with the error. (The pod link's holder of the same name lives in providers/pod_link.)
class PodNotifier : public AsyncNotifier<std::vector<PodModel>> {
public:
    QCoro::Task<std::vector<PodModel>> build() override;

    // The list again; the old state stays until the new list or the error arrives.
    QCoro::Task<void> refresh();
    // The list again, through the loading state.
    QCoro::Task<void> reloadData();
    // The created pod (after the refreshed list is in), or none on failure.
    QCoro::Task<std::optional<PodModel>> createPod(std::optional<QString> deviceSerial, QString name,
                                                   std::optional<QString> firmwareVersion = std::nullopt,
                                                   std::optional<QString> gpsModuleType = std::nullopt,
                                                   QString status = QStringLiteral("active"), bool linked = false);
    // Writes exactly the fields given (a given none clears its column); the updated pod after the
    // refreshed list is in, or none on failure.
    QCoro::Task<std::optional<PodModel>> updatePod(QString id, PodFieldsUpdate fields);
    // Starts a refresh and returns without waiting for it.
    QCoro::Task<void> unlinkPod(QString id);
    // Links one of the coach's unlinked pods to them again; the pod (after the refreshed list is
    // in), or none on failure.
    QCoro::Task<std::optional<PodModel>> relinkPod(QString id);
    // False also when the backend cannot be asked.
    QCoro::Task<bool> checkDeviceSerialExists(QString deviceSerial);
    // The serial's status; throws when the backend cannot be asked.
    QCoro::Task<DeviceSerialStatus> checkDeviceSerial(QString deviceSerial);

private:
    enum class LoadKind { build, refresh };
    // Reads the list for the signed-in user; empty without one.
    QCoro::Task<std::vector<PodModel>> getData(LoadKind kind);
    std::shared_ptr<PodService> service() const;
    // Awaits a create or update: on failure logs "<name> error: …" and sets the error state;
    // else waits for the refreshed list. The changed pod, or none.
    QCoro::Task<std::optional<PodModel>> finishChange(QCoro::Task<PodModel> change, QString name);
};

} // namespace pods

// The one list of the coach's pods; dropped when nothing watches it.
extern const AsyncNotifierProvider<pods::PodNotifier> podProvider;
// A new PodService at every read.
extern const Provider<std::shared_ptr<PodService>> podServiceProvider;

// The pods in the holder's current data; empty while it loads or after a failure.
std::vector<PodModel> currentPods(ProviderContainer& container);

} // namespace kv
