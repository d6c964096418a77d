#pragma once

#include "app/design_system/kv_widget.h"

#include <optional>

class QVariantAnimation;

namespace kv {

// An indeterminate circular progress indicator: an arc that grows, shrinks and turns.
class KvSpinner : public KvWidget {
    Q_OBJECT
public:
    explicit KvSpinner(double size = 28, double strokeWidth = 2.5, QWidget* parent = nullptr);
    // A fixed colour; without one the arc is the accent token.
    void setColor(std::optional<QColor> color);
    void setStrokeWidth(double width);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double size_;
    double stroke_;
    std::optional<QColor> color_;
    QVariantAnimation* animation_;
};

// Draws one frame of the spinner in rect (phase 0..1 of its cycle).
void paintSpinner(QPainter& painter, const QRectF& rect, double stroke, const QColor& color, double phase);

} // namespace kv
