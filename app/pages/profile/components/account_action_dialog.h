#pragma once

#include "app/components/kv_dialog.h"

#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>

class QLineEdit;

namespace kv {

class KvFormField;
class KvLabel;
class ProviderContainer;

// A confirmation for an irreversible account action: the message, an optional word to type, and
// the action's failure shown in place; REMOVE (the action label) runs the action.
class AccountActionDialog : public KvDialog {
    Q_OBJECT
public:
    struct Arguments {
        QString title;
        QString message;
        QString actionLabel;
        QString failureText;
        std::optional<QString> confirmWord{};
        std::function<std::optional<QString>(std::exception_ptr)> refusalReason{};
        std::function<QCoro::Task<void>()> action;
        std::function<void()> done;
    };
    explicit AccountActionDialog(Arguments arguments, QWidget* parent = nullptr);

    // True when no word is asked for, or the typed text, trimmed, is exactly the word.
    static bool confirmed(const std::optional<QString>& word, const QString& typed);

    QLineEdit* confirmField() const { return field_; }
    bool isRunning() const { return running_; }
    std::optional<QString> error() const { return error_; }
    // Presents it over context; a click outside does not close it, Escape does (not while it runs).
    QCoro::Task<void> show(const QWidget* context);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    AccountActionDialog(Arguments arguments, QWidget* content, QWidget* parent);
    void sync();
    QCoro::Task<void> run();

    Arguments args_;
    KvFormField* confirmBox_ = nullptr;
    QLineEdit* field_ = nullptr; // the field's editor
    KvLabel* errorLabel_ = nullptr;
    bool running_ = false;
    std::optional<QString> error_;
};

// Opens the account removal dialog over context and returns at once.
void showRemoveAccountDialog(const QWidget* context, ProviderContainer& container);

} // namespace kv
