#include "app/pages/sessions/desktop/components/reassign_pod_flow.h"

#include "app/design_system/standard_snackbar.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "platform/base/exception_text.h"

#include <QPointer>
#include <QWidget>

namespace kv {

namespace {

bool reassignHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

// Until the pod list holder and the pod picker are in place: no pods, no choice.
std::vector<PodModel> reassignNoPods(ProviderContainer&) { return {}; }

QCoro::Task<std::optional<ReassignPodPick>> reassignNoPick(const QWidget*, std::vector<PodModel>) { co_return std::nullopt; }

} // namespace

ReassignPodSources& ReassignPodSources::current() {
    static ReassignPodSources sources{&reassignNoPods, &reassignNoPick};
    return sources;
}

QString reassignPodLabel(const PodModel& pod) {
    if (reassignHasText(pod.name)) return *pod.name;
    if (reassignHasText(pod.deviceSerial)) return *pod.deviceSerial;
    if (reassignHasText(pod.id)) return *pod.id;
    return QStringLiteral("pod");
}

QCoro::Task<void> showReassignPodFlow(const QWidget* context, std::optional<PlayerPodAssignmentModel> assignment, QString playerId,
                                      QString playerName, ProviderContainer* container, QString sessionId) {
    QPointer<const QWidget> screen(context);
    const std::vector<PodModel> pods = ReassignPodSources::current().pods(*container);
    if (pods.empty()) {
        StandardSnackbar::show(context, QStringLiteral("No pods available. Add a pod first."), SnackbarType::error);
        co_return;
    }
    const std::optional<ReassignPodPick> pick = co_await ReassignPodSources::current().pick(context, pods);
    if (!pick || !screen) co_return;
    if (!pick->pod || !reassignHasText(pick->pod->id)) {
        StandardSnackbar::show(screen, QStringLiteral("No existing pod matched \"") + pick->typedLabel.value_or(QString()) +
                                           QStringLiteral("\". Add the pod first, then reassign."),
                               SnackbarType::error);
        co_return;
    }
    const PodModel pod = *pick->pod;
    const QString podId = *pod.id;
    if (assignment && assignment->pod_id == podId) {
        StandardSnackbar::show(screen, playerName + QStringLiteral(" is already assigned to ") + reassignPodLabel(pod) + QStringLiteral("."),
                               SnackbarType::success);
        co_return;
    }
    std::optional<QString> failure;
    try {
        SessionContextService service;
        if (!assignment) {
            PodAssignmentMap pairs{{playerId, podId}};
            co_await service.assignPodsToPlayers(pairs, sessionId);
        } else {
            co_await service.reassignPod(assignment->id, podId);
        }
        std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
        co_await data->reassignPodForPlayer(podId, playerId, sessionId);
        container->invalidate(sessionContextProvider(sessionId));
        container->invalidate(sessionDataProvider(sessionId));
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!screen) co_return;
    if (failure) StandardSnackbar::show(screen, QStringLiteral("Failed to reassign pod: ") + *failure, SnackbarType::error);
    else
        StandardSnackbar::show(screen, QStringLiteral("Reassigned ") + playerName + QStringLiteral(" to ") + reassignPodLabel(pod) + QStringLiteral("."),
                               SnackbarType::success);
}

} // namespace kv
