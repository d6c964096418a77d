/*
 * Lays tiles out in columns that share the width equally. All the work happens once in the
 * constructor, and adding a tile to the layout makes this widget its parent, so the grid then owns
 * it.
 */
#include "app/components/kv_metric_grid.h"


#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvMetricGrid::KvMetricGrid(int columns, QList<QWidget*> tiles, double spacing, QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout(this)) {
    columns = std::max(1, columns);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(int(spacing));
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
    const int n = int(tiles.size());
    // Rounds up to whole rows: 5 tiles in 3 columns give (5 + 2) / 3 * 3 = 6 cells, the last one a
    // blank filler.
    const int cells = (n + columns - 1) / columns * columns;
    for (int i = 0; i < cells; ++i) {
        QWidget* w = i < n ? tiles[i] : new QWidget(this);
        QSizePolicy p = w->sizePolicy();
        // Ignored drops the width hint, so a long value can't widen its column.
        p.setHorizontalPolicy(QSizePolicy::Ignored);
        w->setSizePolicy(p);
        grid_->addWidget(w, i / columns, i % columns);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int KvMetricGrid::rowCount() const { return grid_->rowCount(); }

} // namespace kv
