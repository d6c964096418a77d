#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A small bold chip of the session's identity: tinted with its colour (12 % fill, 55 % border),
// or neutral (background fill, lineStrong border, inkMuted text).
class IdentityChip : public KvWidget {
    Q_OBJECT
public:
    IdentityChip(QString text, KvColor color, bool neutral, QWidget* parent = nullptr);
    QString text() const { return text_; }
    KvColor color() const { return color_; }
    bool isNeutral() const { return neutral_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    KvColor color_;
    bool neutral_;
};

} // namespace kv
