#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A one-pixel rule in the line token, across the width (or, vertical, the height) it is given.
class KvDivider : public KvWidget {
    Q_OBJECT
public:
    explicit KvDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    explicit KvDivider(QWidget* parent) : KvDivider(Qt::Horizontal, parent) {}
    Qt::Orientation orientation() const { return orientation_; }
    QColor color() const { return tokens().line; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Qt::Orientation orientation_;
};

} // namespace kv
