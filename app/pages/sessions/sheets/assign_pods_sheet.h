#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/pod_model.h"
#include "app/models/session_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace kv {

// A pairing kept in the order it was made: key to value.
using AssignPodsPairs = std::vector<std::pair<QString, QString>>;

// The sheet in which the coach decides which pod each player of one session wears: pod cards,
// a player selector per pod, Smart Assign, warnings about pods in a bad state, and one save.
// Every edit stays in the sheet until Save.
class AssignPodsSheet : public KvWidget {
    Q_OBJECT
public:
    // preselectedPlayerIds: players listed first in the selector and marked as matched (an
    // empty set counts as none); hint: the banner at the top when not empty.
    AssignPodsSheet(ProviderContainer& container, QString sessionId,
                    std::optional<std::set<QString>> preselectedPlayerIds, QString hint, QWidget* parent = nullptr);
    ~AssignPodsSheet() override;

    // Shows the sheet as a modal bottom sheet over context; ends when it closes.
    static QCoro::Task<void> showModal(const QWidget* context, AssignPodsSheet* sheet);

    const QString& sessionId() const { return sessionId_; }
    const std::optional<std::set<QString>>& preselectedPlayerIds() const { return preselected_; }
    const QString& hint() const { return hint_; }
    const AssignPodsPairs& playerToPod() const { return playerToPod_; }
    const AssignPodsPairs& podToPlayer() const { return podToPlayer_; }
    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }

    // The session's players (whatever their status) within the generic roster limit.
    std::vector<SessionPlayerModel> effectiveSessionPlayers() const;
    // The coach's pods as loaded; empty while they load or after a failure.
    std::vector<PodModel> currentPods() const;

    void assignPodToPlayer(const QString& podId, const QString& playerId);
    void unassignPod(const QString& podId);
    void clearAllAssignments();
    static int calculatePodScore(const PodModel& pod);
    void smartAssign(const std::vector<PodModel>& pods, const std::vector<SessionPlayerModel>& players);
    std::vector<QString> getCriticalIssues(const std::vector<PodModel>& pods) const;
    static QCoro::Task<bool> showCriticalIssuesConfirmation(QPointer<AssignPodsSheet> self, std::vector<QString> issues);
    static QCoro::Task<void> saveAssignments(QPointer<AssignPodsSheet> self);
    static QCoro::Task<void> showPlayerSelector(QPointer<AssignPodsSheet> self, PodModel pod,
                                                std::vector<SessionPlayerModel> players);

    // The pod cards and the tool strip, for keyboard use and tests.
    QWidget* podCard(const QString& podId) const;
    QWidget* toolStrip() const { return toolStrip_; }

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    static QCoro::Task<void> loadExistingAssignments(QPointer<AssignPodsSheet> self);
    // Pairs the two, freeing whatever either held, without redrawing.
    void pairPodWithPlayer(const QString& podId, const QString& playerId);
    void rebuild();
    QWidget* buildBody();
    QWidget* buildContent(const SessionModel& session, const std::vector<PodModel>& pods);
    QWidget* buildPodCard(const PodModel& pod, const std::vector<SessionPlayerModel>& players);
    QWidget* buildUnassignedPlayersSection(const std::vector<SessionPlayerModel>& players);
    QWidget* buildActions();
    QWidget* buildError(const QString& text);
    QWidget* buildEmptyPods();
    bool isOpen() const;
    void close();

    ProviderContainer& container_;
    QString sessionId_;
    std::optional<std::set<QString>> preselected_;
    QString hint_;
    AssignPodsPairs playerToPod_;
    AssignPodsPairs podToPlayer_;
    bool loading_ = true;
    bool saving_ = false;
    std::vector<ProviderSubscription> subscriptions_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QWidget* actions_ = nullptr;
    QWidget* toolStrip_ = nullptr;
    bool rebuildQueued_ = false;
};

// The coach's pods (by name) as the pod screens read them.
// Stand-in until the pod list holder of the pod screens exists.
extern const FutureProvider<std::vector<PodModel>> assignPodsSheetPodsProvider;

} // namespace kv
