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

// The signed-in coach's GPS pods and the recordings made with them.
class PodService {
public:
    QCoro::Task<std::vector<PodModel>> getPods(QString userId);
    QCoro::Task<std::vector<PodRecording>> getPodRecordings(QString podId);
    QCoro::Task<void> markPodSynced(QString podId);
    QCoro::Task<PodModel> createPod(std::optional<QString> deviceSerial, QString name, QString status, QString userId,
                                    std::optional<QString> firmwareVersion = std::nullopt,
                                    std::optional<QString> gpsModuleType = std::nullopt);
    QCoro::Task<PodModel> updatePod(QString id, std::optional<QString> name, std::optional<QString> deviceSerial,
                                    std::optional<QString> firmwareVersion, std::optional<QString> gpsModuleType,
                                    std::optional<QString> status, std::optional<QString> location);
    // Sends only the fields set in `fields`.
    QCoro::Task<PodModel> updatePod(QString id, PodFieldsUpdate fields);
    QCoro::Task<bool> checkDeviceSerialExists(QString deviceSerial);
    QCoro::Task<void> unlinkPod(QString podId);
};

} // namespace kv
