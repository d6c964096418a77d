#pragma once
// The full-page way to create a session in up to three steps (Basic Info, Template, Review): a
// step sidebar, a toolbar with Cancel and Create, the step's content and, while a template is
// chosen, its preview. Create inserts the session (plainly or from the template), links the
// team and its players, refreshes the session list and replaces the page by the new session's.

#include "app/design_system/kv_widget.h"
#include "app/models/session_template_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace kv {

class CreateSessionTeamPicker;
class KvButtonBase;
class KvFormSlot;
class KvLabel;
class TeamModel;

// A local moment with the date's calendar day and the time's hour and minute.
DateTime combineDateAndTime(const DateTime& date, QTime time);

class MacOSCreateSessionPage : public KvWidget {
    Q_OBJECT
public:
    // The five sports the page offers.
    static const QStringList& sportChoices();

    MacOSCreateSessionPage(ProviderContainer& container, KvNavigator& navigation, std::optional<QString> teamId,
                           std::optional<QString> sport, QWidget* parent = nullptr);
    ~MacOSCreateSessionPage() override;

    // 0 Basic Info, 1 Template, 2 Review.
    int step() const { return step_; }
    void goToStep(int step);
    bool templatesEnabled() const;
    int stepCount() const { return templatesEnabled() ? 3 : 2; }
    // "Step 1 of 3" and so on.
    QString stepText() const;
    bool firstStepComplete() const;
    // The sidebar item of a step (a tap jumps there when allowed).
    KvButtonBase* stepItem(int step) const;
    KvButtonBase* continueButton() const { return continue_; }
    KvButtonBase* backButton() const { return back_; }
    KvButtonBase* createButton() const { return create_; }
    KvButtonBase* cancelButton() const { return cancel_; }

    QLineEdit* nameEdit() const { return nameEdit_; }
    std::optional<QString> activity() const { return activity_; }
    void setActivity(const QString& activity);
    QString sport() const { return sport_; }
    void setSport(const QString& sport);
    std::optional<DateTime> date() const { return date_; }
    void setDate(DateTime date);
    std::optional<QTime> time() const { return time_; }
    void setTime(std::optional<QTime> time);
    bool useTemplate() const { return useTemplate_; }
    // The switch: off also clears the chosen template.
    void setTemplateSwitch(bool on);
    // A tap on the row beside the switch: flips the flag, keeps the template.
    void flipUseTemplate();
    const std::optional<SessionTemplateModel>& chosenTemplate() const { return chosen_; }
    void tapTemplate(const SessionTemplateModel& templ);
    std::optional<QString> pickedTeamId() const { return pickedTeamId_; }
    void pickTeam(const std::optional<TeamModel>& team);
    std::optional<QString> sessionTeamId() const { return teamId_ ? teamId_ : pickedTeamId_; }
    bool isBusy() const { return busy_; }

    CreateSessionTeamPicker* teamPicker() const { return teamPicker_; }
    bool showsSportChips() const;
    QString dateText() const;
    QString timeText() const;
    // "loading", "error", "empty" or "cards" while the template list shows, else "".
    QString templateListState() const { return listState_; }
    QStringList templateCardNames() const;
    // The review's label and value rows.
    QList<QPair<QString, QString>> reviewRows() const { return reviewRows_; }
    bool showsPreview() const;
    QWidget* dateSelector() const { return dateSelector_; }
    QWidget* timeSelector() const { return timeSelector_; }

    QCoro::Task<void> createSession();
    QCoro::Task<void> pickDate();
    QCoro::Task<void> pickTime();
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    QWidget* buildBasicInfo();
    void refresh();
    void rebuildSidebar();
    void rebuildSport();
    void rebuildTemplateStep();
    void rebuildTemplateList();
    void rebuildReview();
    void rebuildPreview();
    void refreshNav();
    void runStartUp();
    void setBusy(bool busy);
    int spacing() const;

    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::optional<QString> teamId_;
    std::optional<QString> sportArgument_;

    std::optional<QString> activity_;
    QString sport_;
    std::optional<DateTime> date_;
    std::optional<QTime> time_;
    bool useTemplate_ = false;
    std::optional<SessionTemplateModel> chosen_;
    bool busy_ = false;
    std::optional<QString> pickedTeamId_;
    int step_ = 0;

    QWidget* sidebar_ = nullptr;
    QVBoxLayout* sidebarColumn_ = nullptr;
    QList<KvButtonBase*> stepItems_;
    KvLabel* stepLabel_ = nullptr;
    KvButtonBase* cancel_ = nullptr;
    KvButtonBase* create_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QWidget* nameBox_ = nullptr;
    KvLabel* nameRequired_ = nullptr;
    QList<KvButtonBase*> segments_;
    CreateSessionTeamPicker* teamPicker_ = nullptr;
    KvFormSlot* sportSlot_ = nullptr;
    QWidget* dateSelector_ = nullptr;
    QWidget* timeSelector_ = nullptr;
    KvFormSlot* templateSlot_ = nullptr;
    KvFormSlot* listSlot_ = nullptr;
    QString listState_;
    KvFormSlot* reviewSlot_ = nullptr;
    QList<QPair<QString, QString>> reviewRows_;
    KvFormSlot* previewSlot_ = nullptr;
    QWidget* navBar_ = nullptr;
    QList<QWidget*> navSlots_;
    KvButtonBase* back_ = nullptr;
    QWidget* backSpacer_ = nullptr;
    KvButtonBase* continue_ = nullptr;
    std::vector<ProviderSubscription> watches_;
    ProviderSubscription templatesWatch_;
};

} // namespace kv
