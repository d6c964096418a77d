#pragma once

#include "app/design_system/kv_tap_widget.h"

#include <functional>

namespace kv {

// A 28 × 28 square map button (zoom in or out): surface at 90 % with a faint border, red with a
// white icon under the pointer; the label is its tooltip and accessible name. Owners connect to clicked.
class MapZoomButton : public KvTapWidget {
    Q_OBJECT
public:
    MapZoomButton(const QString& label, char32_t icon, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(28, 28); }
    QSize minimumSizeHint() const override { return QSize(28, 28); }
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    char32_t icon_;
};

} // namespace kv
