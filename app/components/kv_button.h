#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// A compact button of toolbars and banners, in one of three variants; the label is upper-cased.
class KvButton : public KvButtonBase {
    Q_OBJECT
public:
    KvButton(const QString& label, KvButtonVariant variant = KvButtonVariant::primary, KvIcon icon = {},
             QWidget* parent = nullptr);
    QString shownLabel() const { return label_.toUpper(); }
    KvButtonVariant variant() const { return variant_; }
    QColor fillColor() const;
    QColor contentColor() const;
    QColor borderColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvButtonVariant variant_;
    KvIcon icon_;
};

} // namespace kv
