#pragma once

#include "app/models/pod_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The signed-in coach's GPS pods and the recordings made with them.
class PodService {
public:
    explicit PodService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<PodModel>> getPods(QString userId);
    QCoro::Task<std::vector<PodRecording>> getPodRecordings(QString podId);
    QCoro::Task<void> markPodSynced(QString podId);
    QCoro::Task<PodModel> createPod(std::optional<QString> deviceSerial, QString name, QString status, QString userId,
                                    std::optional<QString> firmwareVersion = std::nullopt,
                                    std::optional<QString> gpsModuleType = std::nullopt, bool linked = false);
    QCoro::Task<PodModel> updatePod(QString id, std::optional<QString> name, std::optional<QString> deviceSerial,
                                    std::optional<QString> firmwareVersion, std::optional<QString> gpsModuleType,
                                    std::optional<QString> status, std::optional<QString> location);
    // Sends only the fields set in `fields`.
    QCoro::Task<PodModel> updatePod(QString id, PodFieldsUpdate fields);
    QCoro::Task<DeviceSerialStatus> checkDeviceSerial(QString deviceSerial);
    // Whether the serial is taken by any pod.
    QCoro::Task<bool> checkDeviceSerialExists(QString deviceSerial);
    // Clears the pod's user and its linked flag; it stays in its coach's list.
    QCoro::Task<void> unlinkPod(QString podId);
    // Links an unlinked pod of the coach's to them again.
    QCoro::Task<PodModel> relinkPod(QString podId, QString userId);

private:
    ClientSource client_;
};

} // namespace kv
