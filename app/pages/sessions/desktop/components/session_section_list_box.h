#pragma once

#include "app/design_system/kv_widget.h"

#include <QList>

class QVBoxLayout;

namespace kv {

// A bordered box of rows (structure, events) with a one-pixel rule in the line colour between
// two rows; the rows paint their own background inside the border.
class SessionSectionListBox : public KvWidget {
    Q_OBJECT
public:
    explicit SessionSectionListBox(QWidget* parent = nullptr);
    void addRow(QWidget* row);
    const QList<QWidget*>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* column_;
    QList<QWidget*> rows_;
    QList<QWidget*> rules_;
};

} // namespace kv
