#pragma once
// A player's return-to-play plan: its stage, clearance, injury, load entries, notes and stage
// history, with the six actions that start, move, clear and annotate it.

#include "app/design_system/kv_widget.h"
#include "app/models/return_to_play.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QVBoxLayout;

namespace kv {

class RtpTrackerNotifier;

class ReturnToPlayTrackerPage : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, plan };

    ReturnToPlayTrackerPage(ProviderContainer& container, QString playerId, QString playerName, QWidget* parent = nullptr);
    ~ReturnToPlayTrackerPage() override;

    Shown shown() const { return shown_; }
    // The body's widget of the present state.
    QWidget* body() const { return body_; }

    // The six sheet openers.
    void showStartSheet();
    void showClearanceSheet();
    void showLoadSheet();
    void showNoteSheet();
    void showProgressSheet();
    void showRegressSheet();
    void reload();
    // Asks, then removes the load entry from the plan.
    void removeLoad(RTPLoadData entry);
    // Whom a note is attributed to: the signed-in user's name.
    QString noteAuthorName() const;

    enum class Action { start, clearance, load, note, progress, regress };
    // What a sheet's confirm does: the save of the action, then its snackbar.
    static QCoro::Task<void> confirm(QPointer<ReturnToPlayTrackerPage> self, Action action, QString text, QString second,
                                     std::optional<DateTime> date, double load);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    static QCoro::Task<void> runRemoveLoad(QPointer<ReturnToPlayTrackerPage> self, RTPLoadData entry);
    RtpTrackerNotifier& holder() const;
    std::optional<ReturnToPlayProgression> plan() const;
    void rebuild();
    QWidget* buildPlan(const ReturnToPlayProgression& plan);

    ProviderContainer& container_;
    QString playerId_;
    QString playerName_;
    Shown shown_ = Shown::loading;
    bool capped_ = false;
    bool allNotes_ = false;
    bool allLoads_ = false;
    ProviderSubscription watch_;
    QWidget* appBarStart_ = nullptr;
    QVBoxLayout* bodyHost_ = nullptr;
    QWidget* body_ = nullptr;
};

} // namespace kv
