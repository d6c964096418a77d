#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A titled card block of a panel.
class KvSection : public KvWidget {
    Q_OBJECT
public:
    KvSection(const QString& title, QWidget* child, QWidget* trailing = nullptr, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
