#pragma once
// The compact page that edits a team ("/teams/:id/edit"): one scrolling form and "SAVE CHANGES",
// which checks the fields, saves the team (a cleared text as an empty text, an unchosen age group
// or level as stored), reloads the team and the team list when next shown and goes back.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>

class QVBoxLayout;

namespace kv {

class CreateTeamChoice;
class EditTeamForm;
class KvFormField;
class KvButton;

class EditTeamPage : public KvWidget {
    Q_OBJECT
public:
    EditTeamPage(ProviderContainer& container, TeamModel team, KvNavigator& navigation, QWidget* parent = nullptr);
    ~EditTeamPage() override;

    EditTeamForm* form() const { return form_; }
    KvFormField* nameField() const { return name_; }
    KvFormField* locationField() const { return location_; }
    KvFormField* emailField() const { return email_; }
    CreateTeamChoice* sportChoice() const { return sport_; }
    KvButton* saveButton() const { return save_; }
    // Whether the save bar is pinned at the bottom (a window whose shortest side is under 600).
    bool saveBarPinned() const { return pinned_; }

    TeamModel changedTeam() const;
    bool validate();
    QCoro::Task<void> save();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void requestSave();
    void placeSaveBar();

    ProviderContainer& container_;
    KvNavigator& navigation_;
    EditTeamForm* form_;
    QWidget* column_;
    QVBoxLayout* fields_;
    KvFormField* name_;
    CreateTeamChoice* sport_;
    KvFormField* location_;
    KvFormField* email_;
    KvButton* save_;
    QWidget* pinnedBar_ = nullptr;
    bool pinned_ = false;
};

} // namespace kv
