#pragma once
// The desktop dialog that edits a team: name; sport beside level; age group beside season;
// location; contact e-mail; description. SAVE checks the name (blanks count as empty), the sport
// and a non-blank e-mail, sends the team with its cleared fields as no value, reloads the team
// and the team list and closes.

#include "app/models/team_model.h"
#include "app/pages/teams/team_form_dialog.h"

namespace kv {

class EditTeamForm;

class MacOSEditTeamDialog : public TeamFormDialog {
    Q_OBJECT
public:
    // Shows the dialog modally over context: true after a save, false after CANCEL (or
    // Escape). A click beside it does not close it.
    static QCoro::Task<std::optional<bool>> show(const QWidget* context, TeamModel team);

    MacOSEditTeamDialog(ProviderContainer& container, TeamModel team, QWidget* parent = nullptr);
    ~MacOSEditTeamDialog() override;

    KvDialog* frame();
    EditTeamForm* form() const { return form_; }
    CreateTeamChoice* levelChoice() const { return level_; }

    // What SAVE sends: trimmed texts, an empty optional text as no value.
    TeamModel changedTeam() const;
    bool validate();
    QCoro::Task<void> save();

protected:
    bool isBusy() const override;
    void requestSubmit() override;

private:
    EditTeamForm* form_;
    CreateTeamChoice* level_;
};

} // namespace kv
