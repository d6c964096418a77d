#pragma once
// The desktop form that creates a team: name and sport under "Required"; age group, level,
// location, season, contact e-mail and description under "Details". CREATE checks the name
// (blanks count as empty), the sport and a non-blank e-mail, then inserts the team.

#include "app/pages/teams/team_form_dialog.h"

namespace kv {

class CreateTeamForm;

class MacOSCreateTeamDialog : public TeamFormDialog {
    Q_OBJECT
public:
    // Shows the dialog modally over context: true after a team was created, false after CANCEL
    // (or Escape). A click beside it does not close it.
    static QCoro::Task<std::optional<bool>> show(const QWidget* context);

    explicit MacOSCreateTeamDialog(ProviderContainer& container, QWidget* parent = nullptr);
    ~MacOSCreateTeamDialog() override;

    // The frame ("Create Team", CANCEL and CREATE), made on first use.
    KvDialog* frame();
    CreateTeamForm* form() const { return form_; }

    // The checks CREATE runs; true when they pass.
    bool validate();
    // CREATE: checks, inserts, closes with true and reports; a failure keeps the dialog.
    QCoro::Task<void> submit();

protected:
    bool isBusy() const override;
    void requestSubmit() override;

private:
    CreateTeamForm* form_;
    bool submitting_ = false;
};

} // namespace kv
