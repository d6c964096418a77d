/*
 * Runs the change of a player's pod as one coroutine: load the pods, ask the coach for one, check
 * the answer, write the assignment, then report the outcome in a snackbar. Loading and asking go
 * through a replaceable pair of functions held in one shared object. After each suspension the
 * flow checks that the widget still exists before showing anything, so a page closed meanwhile
 * ends it silently, while a write that has already finished stays in force.
 */
#include "app/pages/sessions/desktop/components/reassign_pod_flow.h"

#include "app/components/pod_picker_dialog.h"
#include "app/components/pod_picker_result.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/pods/pods_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "platform/base/exception_text.h"

#include <QPointer>
#include <QWidget>

namespace kv {

namespace {

bool reassignHasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }

// The coach's pods from the pod list holder; a list that is still loading is awaited (nothing
// else may be watching it on this page), a failed one gives no pods.
QCoro::Task<std::vector<PodModel>> reassignLoadPods(ProviderContainer* container) {
    if (!container->read(podProvider).isLoading()) co_return currentPods(*container);
    std::vector<PodModel> pods;
    try {
        pods = co_await container->future(podProvider);
    } catch (const std::exception&) {
        pods.clear();
    }
    co_return pods;
}

// The pod picker without a folder hint.
QCoro::Task<std::optional<ReassignPodPick>> reassignPickPod(const QWidget* context, std::vector<PodModel> pods) {
    const std::optional<PodPickerResult> result = co_await PodPickerDialog::show(context, std::move(pods));
    if (!result) co_return std::nullopt;
    co_return ReassignPodPick{result->pod, result->typedLabel};
}

} // namespace

// Returned by reference to a single static object, so a replacement assigned through it stays in
// force for later flows until it is put back.
ReassignPodSources& ReassignPodSources::current() {
    static ReassignPodSources sources{&reassignLoadPods, &reassignPickPod};
    return sources;
}

QCoro::Task<void> showReassignPodFlow(const QWidget* context, std::optional<PlayerPodAssignmentModel> assignment, QString playerId,
                                      QString playerName, ProviderContainer* container, QString sessionId) {
    // The widget may be destroyed while the coroutine waits; this pointer then turns null, which a
    // raw pointer would not.
    QPointer<const QWidget> screen(context);
    const std::vector<PodModel> pods = co_await ReassignPodSources::current().pods(container);
    if (!screen) co_return;
    if (pods.empty()) {
        StandardSnackbar::show(screen, QStringLiteral("No pods available. Add a pod first."), SnackbarType::error);
        co_return;
    }
    const std::optional<ReassignPodPick> pick = co_await ReassignPodSources::current().pick(context, pods);
    if (!pick || !screen) co_return;
    // Typed text that matched no pod and a pod with a missing or empty id both end here, because
    // the write below needs a pod id.
    if (!pick->pod || !reassignHasText(pick->pod->id)) {
        StandardSnackbar::show(screen, QStringLiteral("No existing pod matched \"") + pick->typedLabel.value_or(QString()) +
                                           QStringLiteral("\". Add the pod first, then reassign."),
                               SnackbarType::error);
        co_return;
    }
    const PodModel pod = *pick->pod;
    const QString podId = *pod.id;
    // Choosing the pod the player already has counts as success and skips the write. Without an
    // assignment there is nothing to compare, so any pod with an id goes on to the write.
    if (assignment && assignment->pod_id == podId) {
        StandardSnackbar::show(screen, playerName + QStringLiteral(" is already assigned to ") + PodPickerDialog::podLabel(pod) + QStringLiteral("."),
                               SnackbarType::success);
        co_return;
    }
    // Kept as text until after the try block, so that success and failure both pass the same
    // widget check before a message is shown.
    std::optional<QString> failure;
    try {
        std::optional<QString> assignmentId;
        // Stays empty for a player without an assignment.
        if (assignment) assignmentId = assignment->id;
        co_await assignSessionPlayerPod(container, sessionId, playerId, podId, assignmentId);
    } catch (const SessionRowsNotUpdatedException& e) {
        // The assignment names the new pod; the player's metric rows still name the old one.
        failure = QStringLiteral("Assigned ") + PodPickerDialog::podLabel(pod) + QStringLiteral(" to ") + playerName +
                  QStringLiteral(", but their metric rows were not updated: ") + exceptionText(e.cause);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Failed to reassign pod: ") + exceptionText(e);
    }
    if (!screen) co_return;
    if (failure) StandardSnackbar::show(screen, *failure, SnackbarType::error);
    else
        StandardSnackbar::show(screen, QStringLiteral("Reassigned ") + playerName + QStringLiteral(" to ") + PodPickerDialog::podLabel(pod) + QStringLiteral("."),
                               SnackbarType::success);
}

} // namespace kv
