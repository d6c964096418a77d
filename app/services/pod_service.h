#pragma once

#include "app/models/pod_model.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The columns an update writes: a field left unset keeps its column; set to none it clears it.
struct PodFieldsUpdate {
    std::optional<std::optional<QString>> name{};
    std::optional<std::optional<QString>> deviceSerial{};
    std::optional<std::optional<QString>> firmwareVersion{};
    std::optional<std::optional<QString>> gpsModuleType{};
    std::optional<std::optional<QString>> status{};
    std::optional<std::optional<QString>> location{};
};

// What the backend tells of a serial: taken or not, and whether by one of the caller's pods
// (then its id and whether it is linked); nothing of anybody else's pod.
struct DeviceSerialStatus {
    bool registered = false;
    bool own = false;
    bool linked = false;
    std::optional<QString> podId{};
};

// The signed-in coach's GPS pods and the recordings made with them.
class PodService {
public:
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
};

} // namespace kv
