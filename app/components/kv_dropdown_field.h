#pragma once

#include "app/components/kv_input_box.h"
#include "app/design_system/kv_widget.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>

namespace kv {

class KvLabel;

// A labelled single-choice list: shows the given value (or the hint) and reports choices.
class KvDropdownField : public KvWidget {
    Q_OBJECT
public:
    KvDropdownField(const QString& label, QStringList itemLabels, std::optional<int> value,
                    std::optional<QString> hint = {}, std::optional<QString> errorText = {}, QWidget* parent = nullptr);
    void setValue(std::optional<int> index);
    std::optional<int> value() const { return value_; }
    // Shown like a value while no entry is the value (a stored value the list does not offer);
    // none shows the hint again.
    void setFallbackText(std::optional<QString> text);
    void setErrorText(std::optional<QString> errorText);
    QString shownText() const;
    bool showsHint() const { return !hasEntryValue() && !fallback_; }
    KvInputBox* box() const { return box_; }
    bool isPopupOpen() const;
    // Opens the list (as a click does); choose() picks an entry as a click in it does (emits changed()).
    void openPopup();
    void choose(int index);
    QWidget* popup() const;

signals:
    // The entry the user picked (the caller decides whether it becomes the value).
    void changed(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    bool hasEntryValue() const { return value_ && *value_ >= 0 && *value_ < items_.size(); }
    QString label_;
    QStringList items_;
    std::optional<int> value_;
    std::optional<QString> hint_;
    std::optional<QString> fallback_;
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

// KvDropdownField over items of any type: shown by itemLabel, else by their text form; onChanged
// (optional) gets the item of each changed() index.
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
    auto* field = new KvDropdownField(label, labels, index, hint, errorText, parent);
    if (onChanged) {
        QObject::connect(field, &KvDropdownField::changed, field, [items, onChanged](int i) {
            if (i >= 0 && i < items.size()) onChanged(items[i]);
        });
    }
    return field;
}

} // namespace kv
