#pragma once
// The short way to create a session: name, activity, an optional team, the sport, the date and
// an optional template in one form; CREATE inserts the session (plainly or from the template),
// links the team and its players, refreshes the session list and opens the new session.

#include "app/design_system/kv_widget.h"
#include "app/models/session_template_model.h"
#include "app/models/sport_option_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/base/date_time.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class CreateSessionTeamPicker;
class KvDialog;
class KvFormField;
class KvFormSlot;
class KvLabel;
class TeamModel;
class TextController;

// What the new-session dialog is opened with: a given team and its sport.
struct CreateSessionDialogOptions {
    std::optional<QString> sport{};
    std::optional<QString> teamId{};
};

class MacOSCreateSessionDialog : public KvWidget {
    Q_OBJECT
public:
    // Below this window width the form opens as a bottom sheet.
    static constexpr int kDialogMinWindowWidth = 600;
    static constexpr int kMaxTemplateCards = 6;

    // Opens the form over context: true after a creation, false after CANCEL, none when the
    // sheet is dismissed. The new session's page is pushed through navigation.
    static QCoro::Task<std::optional<bool>> show(const QWidget* context, KvNavigator& navigation,
                                                 CreateSessionDialogOptions options = {});

    MacOSCreateSessionDialog(ProviderContainer& container, KvNavigator& navigation, std::optional<QString> teamId,
                             std::optional<QString> sport, bool asBottomSheet, QWidget* parent = nullptr);
    ~MacOSCreateSessionDialog() override;

    // The frame around the form ("New Session", CANCEL and CREATE), made by show or frame().
    KvDialog* frame();
    bool asBottomSheet() const { return sheet_; }

    QString nameText() const;
    KvFormField* nameField() const { return name_; }
    QString activity() const { return activity_; }
    void setActivity(const QString& activity);
    std::optional<QString> sport() const { return sport_; }
    void setSport(const QString& sport);
    DateTime date() const { return date_; }
    void setDate(DateTime date);
    QString dateText() const;
    bool useTemplate() const { return useTemplate_; }
    void setUseTemplate(bool on);
    const std::optional<SessionTemplateModel>& chosenTemplate() const { return chosen_; }
    // Chooses the template, or clears the choice when it is the chosen one.
    void tapTemplate(const SessionTemplateModel& templ);
    bool isCreating() const { return creating_; }
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> sportError() const { return sportError_; }
    std::optional<QString> pickedTeamId() const { return pickedTeamId_; }
    // The team of the new session: the given one, else the picked one.
    std::optional<QString> sessionTeamId() const { return teamId_ ? teamId_ : pickedTeamId_; }
    void pickTeam(const std::optional<TeamModel>& team);

    CreateSessionTeamPicker* teamPicker() const { return teamPicker_; }
    bool showsSportChips() const;
    QStringList sportChipLabels() const;
    bool showsTemplateSection() const;
    // "loading", "error", "empty" or "cards" while the grid shows, else "".
    QString templateGridState() const { return gridState_; }
    QStringList templateCardNames() const;
    QWidget* dateField() const { return dateField_; }
    QWidget* templateToggle() const { return toggle_; }

    // CREATE: validates, creates, links, refreshes and opens the new session.
    QCoro::Task<void> validateAndCreate();
    // Opens the date picker; a picked day becomes the date.
    QCoro::Task<void> pickDate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleStartUp();
    void runStartUp();
    void setCreating(bool on);
    void refreshActivity();
    void rebuildSport();
    void rebuildTemplates();
    void rebuildGrid();
    void refreshName();

    ProviderContainer& container_;
    KvNavigator& navigation_;
    std::optional<QString> teamId_;
    std::optional<QString> sportArgument_;
    bool sheet_;

    TextController* nameController_;
    QString activity_ = QStringLiteral("training");
    std::optional<QString> sport_;
    DateTime date_;
    bool useTemplate_ = false;
    std::optional<SessionTemplateModel> chosen_;
    bool creating_ = false;
    std::optional<QString> nameError_;
    std::optional<QString> sportError_;
    bool sportChosenAutomatically_ = false;
    std::optional<QString> pickedTeamId_;

    KvDialog* frame_ = nullptr;
    KvFormField* name_ = nullptr;
    QList<QWidget*> activityButtons_;
    CreateSessionTeamPicker* teamPicker_ = nullptr;
    KvFormSlot* sportSlot_ = nullptr;
    QWidget* dateField_ = nullptr;
    KvFormSlot* templateSlot_ = nullptr;
    QWidget* toggle_ = nullptr;
    KvFormSlot* gridSlot_ = nullptr;
    QString gridState_;
    std::vector<ProviderSubscription> watches_;
    ProviderSubscription templatesWatch_;
    std::optional<std::vector<SportOptionModel>> lastOptions_;
    bool startUpScheduled_ = false;
};

} // namespace kv
