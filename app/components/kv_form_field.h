#pragma once

#include "app/components/kv_input_box.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_widget.h"
#include "app/utils/form_validators.h"

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace kv {

class KvLabel;

// A labelled text field with live validation; every edit by the user is reported by changed().
class KvFormField : public KvBoxedField {
    Q_OBJECT
public:
    struct Options {
        TextController* controller = nullptr; // the caller's, left alive
        std::optional<QString> initialValue{};
        Validator validator{};
        std::optional<QString> hint{};
        std::optional<QString> supportingText{};
        std::optional<QString> errorText{};
        int maxLines = 1;
        std::optional<int> maxLength{};
        bool enabled = true;
        bool autofocus = false;
        bool obscureText = false;
        KeyboardType keyboardType = KeyboardType::text;
        std::optional<QString> suffix{}; // shown inside the box after a one-line text
    };
    KvFormField(const QString& label, Options options, QWidget* parent = nullptr);

    // The caller's error text (none hands the display back to the validator's last result).
    void setErrorText(std::optional<QString> errorText);
    void setSupportingText(std::optional<QString> text);
    void setFieldEnabled(bool enabled);
    std::optional<QString> shownError() const;
    std::optional<QString> validationError() const { return validationError_; }
    // The enclosing form's check: runs the validator, stores and returns its result.
    std::optional<QString> validate();
    QString text() const;
    TextController* controller() const { return controller_; }
    QWidget* editor() const;
    QString messageText() const; // the message line shown, empty when none
    KvLabel* suffixLabel() const { return suffix_; }

protected:
    QWidget* focusEditor() const override { return editor(); }
    QColor editorInk(const KvTokens& t) const override;

private:
    void edited(const QString& text);
    void refresh();

    QString label_;
    Options options_;
    TextController* controller_;
    KvLabel* caption_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    KvLabel* message_;
    KvLabel* suffix_ = nullptr;
    bool syncing_ = false;
    std::optional<QString> validationError_;
};

namespace KvForm {
// Validates every KvFormField under root; true when all pass.
bool validate(QWidget* root);
} // namespace KvForm

} // namespace kv
