#pragma once

#include "app/components/kv_label.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// A label (140 wide, upper case) and its value; an empty value shows "—".
class KvInfoRow : public KvWidget {
    Q_OBJECT
public:
    KvInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QString shownValue() const;
    KvLabel* valueLabel() const { return value_; }

private:
    KvLabel* value_;
};

} // namespace kv
