#pragma once

#include "app/design_system/kv_tap_widget.h"

#include <optional>

namespace kv {

// A round icon button of a bar (40 × 40 by default), its tooltip also its accessible name; tapped()
// on a click, Space or Return.
class MapIconAction : public KvTapWidget {
    Q_OBJECT
public:
    MapIconAction(char32_t icon, const QString& tooltip, QWidget* parent = nullptr, double iconSize = 24, int box = 40);
    void setIconColor(std::optional<QColor> color);
    // A filled disc behind the icon (its colour; the icon then takes the fill's text colour).
    void setFill(std::optional<QColor> fill);
    void setIcon(char32_t icon, const QString& tooltip);
    char32_t icon() const { return icon_; }
    QSize sizeHint() const override { return QSize(box_, box_); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char32_t icon_;
    double iconSize_;
    int box_;
    std::optional<QColor> color_;
    std::optional<QColor> fill_;
};

} // namespace kv
