#pragma once

#include "app/components/kv_nav_item.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// An entry's icon at 18, else its glyph in the mono face.
class KvNavGlyph : public KvWidget {
    Q_OBJECT
public:
    KvNavGlyph(const KvNavItem& item, KvColor color, QWidget* parent = nullptr);
    void setColorRole(KvColor color);
    bool showsIcon() const { return !item_.icon.isNull(); }
    QSize sizeHint() const override { return QSize(22, 18); }
    static void paint(QPainter& p, const QRectF& box, const KvNavItem& item, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvNavItem item_;
    KvColor color_;
};

} // namespace kv
