/*
 * Declares a panel whose look follows from two flags, editing_ and saving_, applied by sync()
 * after each change. The accessors hand out the inner widgets for reading or driving; the panel
 * keeps them.
 */
#pragma once

#include "app/components/kv_panel.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

class KvFormField;
class KvInfoRow;
class KvButton;
class TextController;

// The profile's "account" panel: first and last name, shown or edited in place, and the
// e-mail address, which cannot be changed.
class AccountPanel : public KvPanel {
    Q_OBJECT
public:
    AccountPanel(ProviderContainer& container, const UserModel& user, QWidget* parent = nullptr);
    ~AccountPanel() override;
    bool isEditing() const { return editing_; }
    bool isSaving() const { return saving_; }
    KvButton* editButton() const { return edit_; }
    KvButton* cancelButton() const { return cancel_; }
    KvButton* saveButton() const { return save_; }
    KvFormField* firstNameField() const { return firstField_; }
    KvFormField* lastNameField() const { return lastField_; }
    KvInfoRow* firstNameRow() const { return firstRow_; }
    KvInfoRow* lastNameRow() const { return lastRow_; }
    QString emailShown() const;

private:
    void sync();
    QCoro::Task<void> saveChanges();

    // Held by reference, so the container must outlive the panel.
    ProviderContainer& container_;
    // The user as passed to the constructor; CANCEL takes both names from it.
    UserModel user_;
    // Shared by the edit fields and the view rows, so typed text reaches both.
    TextController* first_;
    TextController* last_;
    bool editing_ = false;
    bool saving_ = false;
    KvButton* edit_;
    QWidget* viewBody_;
    QWidget* editBody_;
    QWidget* actions_;
    // Both rows are replaced on each sync().
    KvInfoRow* firstRow_;
    KvInfoRow* lastRow_;
    KvFormField* firstField_;
    KvFormField* lastField_;
    KvButton* cancel_;
    KvButton* save_;
    class KvLabel* email_ = nullptr;
};

} // namespace kv
