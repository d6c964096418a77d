/*
 * Declares the form page that creates a portal user. The constructor builds the inputs and
 * connects them to the providers, two subscriptions keep the role rows and the button up to date,
 * and submit() checks and sends the form.
 */
#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

class KvFormField;
class KvLabel;
class KvOptionRow;
class KvPhoneField;
class KvButton;

// "/admin/users/new": a portal user's names, e-mail address, contact number and role.
class AddUser : public KvWidget {
    Q_OBJECT
public:
    explicit AddUser(ProviderContainer& container, QWidget* parent = nullptr);
    ~AddUser() override;

    static inline const QString kPhoneInvalid = QStringLiteral("Please enter a valid number");

    KvFormField* nameField() const { return name_; }
    KvFormField* surnameField() const { return surname_; }
    KvFormField* emailField() const { return email_; }
    KvPhoneField* phoneField() const { return phone_; }
    KvLabel* phoneMessage() const { return phoneMessage_; }
    QList<KvOptionRow*> roleRows() const { return roles_; }
    KvButton* createButton() const { return create_; }
    // The create button starts this too; a caller that awaits it resumes once the attempt is over.
    QCoro::Task<void> submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRoles(std::optional<int> roleId);
    void back();
    ProviderContainer& container_;
    ProviderSubscription formWatch_;
    ProviderSubscription loadingWatch_;
    KvFormField* name_;
    KvFormField* surname_;
    KvFormField* email_;
    KvPhoneField* phone_;
    KvLabel* phoneMessage_;
    QWidget* roleHost_;
    // Deleted and built anew when the role changes, so a row taken from roleRows() must not be
    // kept across a choice.
    QList<KvOptionRow*> roles_;
    std::optional<std::optional<int>> shownRole_; // the role the rows mark, once built
    KvButton* create_;
};

} // namespace kv
