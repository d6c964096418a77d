#pragma once

#include "app/components/kv_input_box.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_design_enums.h"

#include <optional>

class QLineEdit;

namespace kv {

// A search box in two sizes; reports every edit at once and follows value when the caller
// changes it.
class KvSearchInput : public KvBoxedField {
    Q_OBJECT
public:
    KvSearchInput(const QString& value, const QString& hint,
                  std::optional<double> width = {}, KvSearchVariant variant = KvSearchVariant::compact,
                  QWidget* parent = nullptr);
    // The rebuild with a value: replaces the text (caret at the end) only when it differs.
    void setValue(const QString& value);
    QString text() const;
    QLineEdit* editor() const { return edit_; }

protected:
    QWidget* focusEditor() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KvSearchVariant variant_;
    QLineEdit* edit_;
};

} // namespace kv
