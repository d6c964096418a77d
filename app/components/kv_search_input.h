#pragma once

#include "app/components/kv_input_box.h"
#include "app/design_system/kv_widget.h"
#include "app/models/kv_design_enums.h"

#include <optional>

class QLineEdit;

namespace kv {

// A search box in two sizes; reports every edit at once and follows value when the caller
// changes it.
class KvSearchInput : public KvWidget {
    Q_OBJECT
public:
    KvSearchInput(const QString& value, const QString& hint,
                  std::optional<double> width = {}, KvSearchVariant variant = KvSearchVariant::compact,
                  QWidget* parent = nullptr);
    // The rebuild with a value: replaces the text (caret at the end) only when it differs.
    void setValue(const QString& value);
    QString text() const;
    QLineEdit* editor() const { return edit_; }
    KvInputBox* box() const { return box_; }
    bool isFocused() const { return focused_; }

signals:
    // Every edit by the user, at once.
    void changed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void themeChanged() override;

private:
    KvSearchVariant variant_;
    KvInputBox* box_;
    QLineEdit* edit_;
    bool focused_ = false;
};

} // namespace kv
