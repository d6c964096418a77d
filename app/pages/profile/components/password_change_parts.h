#pragma once

#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

class AuthFlow;
class KvLabel;

// The failure box of a password form: a red icon and the text (the given label) on a faint red
// fill inside a red border; hidden while it has no text.
class PasswordErrorBox : public KvWidget {
public:
    PasswordErrorBox(const QString& objectName, KvLabel* text, QWidget* parent);
    // The text shown, empty while hidden.
    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvLabel* text_;
};

// Changes the password in the user pool; none when it changed, else the failure's text.
QCoro::Task<std::optional<QString>> changePasswordFailure(AuthFlow& flow, ProviderContainer& container, QString current, QString next);

} // namespace kv
