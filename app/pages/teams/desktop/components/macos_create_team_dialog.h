#pragma once
// The desktop form that creates a team: name and sport under "Required"; age group, level,
// location, season, contact e-mail and description under "Details". CREATE checks the name
// (blanks count as empty), the sport and a non-blank e-mail, then inserts the team.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

class CreateTeamChoice;
class CreateTeamForm;
class KvDialog;
class KvFormField;

class MacOSCreateTeamDialog : public KvWidget {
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
    KvFormField* nameField() const { return name_; }
    KvFormField* emailField() const { return email_; }
    KvFormField* descriptionField() const { return description_; }
    KvFormField* locationField() const { return location_; }
    CreateTeamChoice* sportChoice() const { return sport_; }
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> sportError() const { return sportError_; }
    std::optional<QString> emailError() const { return emailError_; }

    // The checks CREATE runs; true when they pass.
    bool validate();
    // CREATE: checks, inserts, closes with true and reports; a failure keeps the dialog.
    QCoro::Task<void> submit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshErrors();
    void requestSubmit();

    ProviderContainer& container_;
    CreateTeamForm* form_;
    KvDialog* frame_ = nullptr;
    KvFormField* name_;
    CreateTeamChoice* sport_;
    KvFormField* location_;
    KvFormField* email_;
    KvFormField* description_;
    std::optional<QString> nameError_, sportError_, emailError_;
    bool submitting_ = false;
};

} // namespace kv
