#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

// A full-width row that acts as one button: a click, or Enter or Space while it has focus, emits
// tapped(). It paints a hover tint (an outlined box when asked) and a focus ring whenever it has
// focus, also when arrow keys moved it there. Labels and icons inside should let the mouse through
// (Qt::WA_TransparentForMouseEvents) so a click on them reaches the row.
class KvTappableRow : public KvButtonBase {
    Q_OBJECT
public:
    struct Look {
        double radius = 0;       // corner radius of the tint, outline and ring
        double ringInset = 2;    // how far inside the edge the focus ring runs
        double hoverOpacity = 0.05;
        bool outlined = false;   // a rounded box in the line colour around the row
    };
    explicit KvTappableRow(Look look, QWidget* parent = nullptr);
    explicit KvTappableRow(QWidget* parent = nullptr) : KvTappableRow(Look{}, parent) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_;
};

} // namespace kv
