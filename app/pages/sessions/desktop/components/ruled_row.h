#pragma once

#include "app/design_system/kv_widget.h"

#include <QPainter>

namespace kv {

// A list row with a 1-pixel rule in the line colour along its bottom, left out under the last row.
class RuledRow : public KvWidget {
public:
    explicit RuledRow(bool last, QWidget* parent = nullptr) : KvWidget(parent), last_(last) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (last_) return;
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), tokens().line);
    }

private:
    bool last_;
};

} // namespace kv
