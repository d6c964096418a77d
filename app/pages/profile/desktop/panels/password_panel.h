#pragma once

#include "app/components/kv_panel.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <array>

namespace kv {

class AuthFlow;
class KvButton;
class PasswordField;

// The checks of the password panel, in order; the first failing one's text, else none.
std::optional<QString> passwordPanelCheck(const QString& current, const QString& next, const QString& confirmation);

// The profile's "password" panel: the current password and the new one twice, checked here,
// then changed in the user pool.
class PasswordPanel : public KvPanel {
    Q_OBJECT
public:
    PasswordPanel(ProviderContainer& container, AuthFlow& flow, QWidget* parent = nullptr);
    // Current, new, confirmation.
    const std::array<PasswordField*, 3>& fields() const { return fields_; }
    KvButton* changeButton() const { return change_; }
    QString errorText() const;
    bool isBusy() const { return busy_; }

private:
    QCoro::Task<void> changePassword();
    void setError(const QString& text);

    ProviderContainer& container_;
    AuthFlow& flow_;
    std::array<PasswordField*, 3> fields_{};
    KvButton* change_;
    class PasswordErrorBox* banner_;
    bool busy_ = false;
};

} // namespace kv
