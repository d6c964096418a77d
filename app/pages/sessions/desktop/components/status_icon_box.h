#pragma once

#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_widget.h"

#include <QPainter>

namespace kv {

// A list page's status icon in a rounded 64 x 64 box, bordered in red for the error state.
class StatusIconBox : public KvWidget {
public:
    StatusIconBox(KvIcon icon, bool error, QWidget* parent) : KvWidget(parent), icon_(icon), error_(error) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, QRectF(rect()), 10, t.surface, error_ ? t.red : t.line, 2);
        paintKvIcon(p, QRectF(rect()), icon_, 30, error_ ? t.red : t.inkMuted);
    }

private:
    KvIcon icon_;
    bool error_;
};

} // namespace kv
