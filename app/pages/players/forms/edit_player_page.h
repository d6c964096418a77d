#pragma once
// The full-screen page that edits one player: the whole profile of a coach-managed player, a
// read-only card of one who keeps their own; the position; and, when opened with a
// membership, its jersey number, role and notes.

#include "app/pages/players/desktop/edit_player_dialog.h"
#include "app/pages/players/forms/player_form_page.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

class KvButton;
class KvDropdownField;
class KvFormField;
class PlayerChoiceField;
class PlayerFieldSet;

class EditPlayerPage : public PlayerFormPage {
    Q_OBJECT
public:
    // The roles a membership may be given: key and label, in the drop-down's order.
    static const std::vector<std::pair<QString, QString>>& roles();

    EditPlayerPage(ProviderContainer& container, EditPlayerInput input, QWidget* parent = nullptr);
    ~EditPlayerPage() override;

    bool isManaged() const { return managed_; }
    PlayerFieldSet* fields() const { return fields_; } // null for a self-managed player
    PlayerChoiceField* position() const { return position_; }
    KvFormField* jerseyField() const { return jersey_; } // null without a membership
    KvDropdownField* roleField() const { return role_; }
    KvFormField* notesField() const { return notes_; }
    KvButton* saveButton() const { return save_; }
    KvButton* cancelButton() const { return cancel_; }
    bool sportsLoaded() const { return sportsLoaded_; }
    bool isSaving() const { return saving_; }
    // "SAVE CHANGES": checks, sends, closes and reports; a failure keeps the page as entered.
    QCoro::Task<void> save();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildReadOnlyCard();
    void buildMembership();
    void setSaving(bool saving);
    void requestSave();

    ProviderContainer& container_;
    EditPlayerInput input_;
    bool managed_;
    PlayerFieldSet* fields_ = nullptr;
    PlayerChoiceField* position_ = nullptr;
    std::optional<QString> positionValue_;
    KvFormField* jersey_ = nullptr;
    KvDropdownField* role_ = nullptr;
    std::optional<QString> roleKey_;
    KvFormField* notes_ = nullptr;
    KvButton* save_ = nullptr;
    KvButton* cancel_ = nullptr;
    bool sportsLoaded_ = false;
    bool sportsTouched_ = false;
    bool saving_ = false;
    std::vector<ProviderSubscription> subs_;
};

} // namespace kv
