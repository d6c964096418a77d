#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A label at the left and its value at the right (one line, cut with an ellipsis).
class BrutalistInfoRow : public KvWidget {
    Q_OBJECT
public:
    BrutalistInfoRow(QString label, QString value, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, value_;
};

} // namespace kv
