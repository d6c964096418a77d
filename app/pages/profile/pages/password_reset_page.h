#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <array>
#include <exception>

namespace kv {

class AuthFlow;
class KvButton;
class PasswordField;

// The text shown for a refused password change.
QString passwordChangeFriendlyError(const QString& errorText);

// "/profile/password-reset": the current password and the new one twice, each field with its
// own validator, then the change in the user pool; on success it goes back when it can.
class PasswordResetPage : public KvWidget {
    Q_OBJECT
public:
    PasswordResetPage(ProviderContainer& container, AuthFlow& flow, QWidget* parent = nullptr);
    // Current, new, confirmation.
    const std::array<PasswordField*, 3>& fields() const { return fields_; }
    KvButton* submitButton() const { return submit_; }
    QString errorText() const;
    bool isBusy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> submit();
    void setError(const QString& text);

    ProviderContainer& container_;
    AuthFlow& flow_;
    std::array<PasswordField*, 3> fields_{};
    KvButton* submit_;
    class PasswordErrorBox* errorBox_;
    bool busy_ = false;
};

} // namespace kv
