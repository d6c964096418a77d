#pragma once
// The compact page that creates a team ("/team-setup"): one scrolling form of the team's fields
// and a "Create Team" button; the fields are checked when it is pressed.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

class CreateTeamChoice;
class CreateTeamForm;
class KvFormField;
class KvButton;

class AddTeam : public KvWidget {
    Q_OBJECT
public:
    // The width of a field on windows wider than 600.
    static constexpr int kFieldWidth = 400;

    // navigation.back leaves the page: back one page, else to the team list.
    AddTeam(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~AddTeam() override;

    CreateTeamForm* form() const { return form_; }
    KvFormField* nameField() const { return name_; }
    KvFormField* emailField() const { return email_; }
    KvFormField* locationField() const { return location_; }
    CreateTeamChoice* sportChoice() const { return sport_; }
    KvButton* submitButton() const { return submit_; }
    QWidget* fieldColumn() const { return column_; }

    // Every field's check; true when all pass.
    bool validate();
    // "Create Team": checks, inserts, reports and leaves the page; a failure keeps every entry.
    QCoro::Task<void> submit();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void requestSubmit();
    void layoutWidth();

    ProviderContainer& container_;
    KvNavigator& navigation_;
    CreateTeamForm* form_;
    QWidget* column_;
    KvFormField* name_;
    CreateTeamChoice* sport_;
    KvFormField* location_;
    KvFormField* email_;
    KvButton* submit_;
    bool submitting_ = false;
};

} // namespace kv
