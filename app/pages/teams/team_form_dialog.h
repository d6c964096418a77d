#pragma once
// What the desktop create-team and edit-team dialogs share: the name, location, season, contact
// e-mail and description fields, the checks of the name (blanks count as empty), the sport and
// a non-blank e-mail with their errors cleared on the next change, Enter in a one-line field and
// the primary button submitting, the frame (520 wide, scrolling, CANCEL) and Escape closing it
// unless busy, and the modal route a click beside it does not close.

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

class CreateTeamChoice;
class KvDialog;
class KvFormField;
class TextController;

class TeamFormDialog : public KvWidget {
    Q_OBJECT
public:
    KvFormField* nameField() const { return name_; }
    KvFormField* locationField() const { return location_; }
    KvFormField* emailField() const { return email_; }
    KvFormField* descriptionField() const { return description_; }
    CreateTeamChoice* sportChoice() const { return sport_; }
    std::optional<QString> nameError() const { return nameError_; }
    std::optional<QString> sportError() const { return sportError_; }
    std::optional<QString> emailError() const { return emailError_; }

protected:
    struct FrameText {
        QString title;
        QString primary;
        QString objectName;
        QString scrollName;
    };

    TeamFormDialog(ProviderContainer& container, QWidget* parent);
    // The text fields, each made once, in the order the subclass lays them out (the order of
    // the focus chain).
    KvFormField* makeName(TextController* text);
    KvFormField* makeLocation(TextController* text);
    KvFormField* makeSeason(TextController* text);
    KvFormField* makeEmail(TextController* text);
    KvFormField* makeDescription(TextController* text);
    // Wires the errors' clearing and Enter once the fields and the sport choice exist.
    void wireFields(CreateTeamChoice* sport);
    // The frame, made on first use.
    KvDialog* frameWith(const FrameText& text);
    KvDialog* currentFrame() const { return frame_; }
    // The checks with the sport's error given; true when they pass.
    bool check(std::optional<QString> sportError);
    void clearSportError();
    // Clears the focus inside the dialog, so that a field's edit is taken before a check.
    void dropFocus();
    static QCoro::Task<std::optional<bool>> showModal(const QWidget* context, KvDialog* frame);
    static QCoro::Task<std::optional<bool>> noContainer();

    virtual bool isBusy() const = 0;
    virtual void requestSubmit() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;

    ProviderContainer& container_;

private:
    void refreshErrors();

    KvDialog* frame_ = nullptr;
    KvFormField* name_ = nullptr;
    CreateTeamChoice* sport_ = nullptr;
    KvFormField* location_ = nullptr;
    KvFormField* season_ = nullptr;
    KvFormField* email_ = nullptr;
    KvFormField* description_ = nullptr;
    std::optional<QString> nameError_, sportError_, emailError_;
};

} // namespace kv
