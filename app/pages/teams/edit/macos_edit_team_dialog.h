#pragma once
// The desktop dialog that edits a team: name; sport beside level; age group beside season;
// location; contact e-mail; description. SAVE checks the name (blanks count as empty), the sport
// and a non-blank e-mail, sends the team with its cleared fields as no value, reloads the team
// and the team list and closes.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

class CreateTeamChoice;
class EditTeamForm;
class KvDialog;
class KvFormField;

class MacOSEditTeamDialog : public KvWidget {
    Q_OBJECT
public:
    // Shows the dialog modally over context: true after a save, false after CANCEL (or
    // Escape). A click beside it does not close it.
    static QCoro::Task<std::optional<bool>> show(const QWidget* context, TeamModel team);

    MacOSEditTeamDialog(ProviderContainer& container, TeamModel team, QWidget* parent = nullptr);
    ~MacOSEditTeamDialog() override;

    KvDialog* frame();
    EditTeamForm* form() const { return form_; }
    KvFormField* nameField() const { return name_; }
    KvFormField* locationField() const { return location_; }
    KvFormField* emailField() const { return email_; }
    CreateTeamChoice* sportChoice() const { return sport_; }
    CreateTeamChoice* levelChoice() const { return level_; }
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> sportError() const { return sportError_; }
    std::optional<QString> emailError() const { return emailError_; }

    // What SAVE sends: trimmed texts, an empty optional text as no value.
    TeamModel changedTeam() const;
    bool validate();
    QCoro::Task<void> save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshErrors();
    void requestSave();

    ProviderContainer& container_;
    EditTeamForm* form_;
    KvDialog* frame_ = nullptr;
    KvFormField* name_;
    CreateTeamChoice* sport_;
    CreateTeamChoice* level_;
    KvFormField* location_;
    KvFormField* email_;
    KvFormField* description_;
    std::optional<QString> nameError_, sportError_, emailError_;
};

} // namespace kv
