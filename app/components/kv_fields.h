#pragma once

#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_design_enums.h"
#include "app/utils/form_validators.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>

class QLineEdit;
class QPlainTextEdit;

namespace kv {

class KvLabel;

// The text of a field, owned by whoever made it; fields follow it and write to it.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(const QString& text = {}, QObject* parent = nullptr) : QObject(parent), text_(text) {}
    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        emit textChanged(text_);
    }

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};

enum class KeyboardType { text, emailAddress, number, phone, multiline, visiblePassword };

// The input box the fields share: radius 6, 1-pixel border red on error, accent while focused,
// lineStrong otherwise.
class KvInputBox : public KvWidget {
    Q_OBJECT
public:
    explicit KvInputBox(QWidget* parent = nullptr);
    void setError(bool error);
    void setFocused(bool focused);
    void setFill(KvColor fill);
    QColor borderColor() const;
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool error_ = false;
    bool focused_ = false;
    KvColor fill_ = KvColor::background;
};

// A labelled text field with live validation.
class KvFormField : public KvWidget {
    Q_OBJECT
public:
    struct Options {
        TextController* controller = nullptr; // the caller's, left alive
        std::optional<QString> initialValue{};
        std::function<void(const QString&)> onChanged{};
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
    KvInputBox* box() const { return box_; }
    bool isFocused() const { return focused_; }
    QString messageText() const; // the message line shown, empty when none

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void themeChanged() override;

private:
    void edited(const QString& text);
    void refresh();

    QString label_;
    Options options_;
    TextController* controller_;
    KvLabel* caption_;
    KvInputBox* box_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    KvLabel* message_;
    bool focused_ = false;
    bool syncing_ = false;
    std::optional<QString> validationError_;
};

namespace KvForm {
// Validates every KvFormField under root; true when all pass.
bool validate(QWidget* root);
} // namespace KvForm

// A labelled single-choice list: shows the given value (or the hint) and reports choices.
class KvDropdownField : public KvWidget {
    Q_OBJECT
public:
    KvDropdownField(const QString& label, QStringList itemLabels, std::optional<int> value,
                    std::function<void(int)> onChanged = {}, std::optional<QString> hint = {},
                    std::optional<QString> errorText = {}, QWidget* parent = nullptr);
    void setValue(std::optional<int> index);
    std::optional<int> value() const { return value_; }
    void setErrorText(std::optional<QString> errorText);
    QString shownText() const;
    bool showsHint() const { return !value_; }
    KvInputBox* box() const { return box_; }
    bool isPopupOpen() const;
    // Opens the list (as a click does); choose() picks an entry as a click in it does.
    void openPopup();
    void choose(int index);
    QWidget* popup() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QString label_;
    QStringList items_;
    std::optional<int> value_;
    std::function<void(int)> onChanged_;
    std::optional<QString> hint_;
    std::optional<QString> errorText_;
    KvLabel* caption_;
    KvInputBox* box_;
    KvLabel* valueLabel_;
    KvLabel* error_;
    QPointer<QWidget> popup_;
};

namespace detail {
template <typename T>
QString itemText(const T& item) {
    if constexpr (std::is_convertible_v<T, QString>) return QString(item);
    else if constexpr (std::is_arithmetic_v<T>) return QString::number(item);
    else return item.toString();
}
} // namespace detail

// KvDropdownField over items of any type: shown by itemLabel, else by their text form.
template <typename T>
KvDropdownField* makeDropdownField(const QString& label, std::optional<T> value, QList<T> items,
                                   std::function<QString(const T&)> itemLabel, std::function<void(const T&)> onChanged,
                                   std::optional<QString> hint = {}, std::optional<QString> errorText = {},
                                   QWidget* parent = nullptr) {
    QStringList labels;
    std::optional<int> index;
    for (int i = 0; i < items.size(); ++i) {
        labels << (itemLabel ? itemLabel(items[i]) : detail::itemText(items[i]));
        if (value && !index && items[i] == *value) index = i;
    }
    auto chosen = [items, onChanged](int i) {
        if (onChanged && i >= 0 && i < items.size()) onChanged(items[i]);
    };
    return new KvDropdownField(label, labels, index, chosen, hint, errorText, parent);
}

// A search box in two sizes; reports every edit at once and follows value when the caller
// changes it.
class KvSearchInput : public KvWidget {
    Q_OBJECT
public:
    KvSearchInput(const QString& value, std::function<void(const QString&)> onChanged, const QString& hint,
                  std::optional<double> width = {}, KvSearchVariant variant = KvSearchVariant::compact,
                  QWidget* parent = nullptr);
    // The rebuild with a value: replaces the text (caret at the end) only when it differs.
    void setValue(const QString& value);
    QString text() const;
    QLineEdit* editor() const { return edit_; }
    KvInputBox* box() const { return box_; }
    bool isFocused() const { return focused_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void themeChanged() override;

private:
    KvSearchVariant variant_;
    std::function<void(const QString&)> onChanged_;
    KvInputBox* box_;
    QLineEdit* edit_;
    bool focused_ = false;
};

} // namespace kv
