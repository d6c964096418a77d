#pragma once

#include "app/components/kv_input_box.h"
#include "app/design_system/kv_widget.h"
#include "app/utils/form_validators.h"

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace kv {

class KvLabel;
class TextController;

// The outlined, filled text field of the template sheets. Its border is the border colour, two
// pixels of accent while focused, and the error colour (1 pixel, 2 while focused) after a failed
// validation, whose message shows under it. It validates only when asked (validate()).
class BrutalistTextField : public KvEditorField {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> hint{};
        Validator validator{};
        int lines = 1;
        KeyboardType keyboardType = KeyboardType::text;
        bool digitsOnly = false;          // input filter: only the digits 0 to 9
        std::optional<int> maxLength{};   // input filter: at most this many characters
        KvColor fill = KvColor::surface;
        std::optional<QColor> errorColor{}; // the theme's red when none
    };
    BrutalistTextField(TextController* controller, Options options, QWidget* parent = nullptr);

    // Runs the validator and shows its message (none clears it); true when the value passes.
    bool validate();
    std::optional<QString> errorText() const { return error_; }
    QString text() const;
    TextController* controller() const { return controller_; }
    QWidget* editor() const;
    QColor borderColor() const;
    double borderWidth() const;
    void setEditable(bool editable);

signals:
    // Enter in a single-line field.
    void submitted();

protected:
    QWidget* focusEditor() const override { return editor(); }
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    void restyle();
    void refresh();

    TextController* controller_;
    Options options_;
    QWidget* box_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    KvLabel* message_;
    bool syncing_ = false;
    std::optional<QString> error_;
};

} // namespace kv
