#pragma once

#include "app/models/pod_model.h"
#include "app/models/session_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kv {

// What the pod choice gives back: a known pod, or the text typed when it matched none.
struct ReassignPodPick {
    std::optional<PodModel> pod;
    std::optional<QString> typedLabel;
};

// Where the flow takes the coach's pods from and how it asks for one (replaceable for tests).
struct ReassignPodSources {
    std::function<std::vector<PodModel>(ProviderContainer&)> pods;
    std::function<QCoro::Task<std::optional<ReassignPodPick>>(const QWidget*, std::vector<PodModel>)> pick;
    static ReassignPodSources& current();
};

// The pod's name, else its serial, else its id, else "pod".
QString reassignPodLabel(const PodModel& pod);

// Lets the coach tie the player to another pod of the session: a new assignment without one,
// else the assignment moves; the player's metric rows of the session follow the pod.
QCoro::Task<void> showReassignPodFlow(const QWidget* context, std::optional<PlayerPodAssignmentModel> assignment, QString playerId,
                                      QString playerName, ProviderContainer* container, QString sessionId);

} // namespace kv
