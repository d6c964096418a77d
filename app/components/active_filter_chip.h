#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A removable filter: the label and a close button ("Remove <label> filter") that reports
// removeRequested().
class ActiveFilterChip : public KvWidget {
    Q_OBJECT
public:
    explicit ActiveFilterChip(const QString& label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QWidget* removeButton() const { return remove_; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    QWidget* remove_;
};

} // namespace kv
