#pragma once

#include "app/design_system/kv_tap_widget.h"
#include "app/theme/kv/kv_design_enums.h"

#include <optional>

namespace kv {

// A toggle chip with an optional count; the caller owns the selection. tapped() comes on a click
// or Space/Enter, and the caller decides the new selection.
class KvFilterChip : public KvTapWidget {
    Q_OBJECT
public:
    KvFilterChip(const QString& label, std::optional<int> count = {}, bool selected = false, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setCount(std::optional<int> count);
    std::optional<int> count() const { return count_; }
    QColor fillColor() const;
    QColor borderColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    std::optional<int> count_;
    bool selected_;
    KvColorAnim* fill_;
    KvColorAnim* border_;
    // The texts move with the fill, so a selected label never stands on the old fill.
    KvColorAnim* labelAnim_;
    KvColorAnim* countAnim_;
};

} // namespace kv
