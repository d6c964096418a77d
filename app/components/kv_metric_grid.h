#pragma once

#include "app/design_system/kv_widget.h"

class QGridLayout;

namespace kv {

// Tiles in rows of equal cells; a short last row keeps the cell width; rows as tall as their tallest tile.
class KvMetricGrid : public QWidget {
    Q_OBJECT
public:
    KvMetricGrid(int columns, QList<QWidget*> tiles, double spacing = 10, QWidget* parent = nullptr);
    int rowCount() const;

private:
    QGridLayout* grid_;
};

} // namespace kv
