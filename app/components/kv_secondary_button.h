/*
 * Declares a button whose size variant is fixed at construction, while its label can change later.
 */
#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// The outlined button beside the primary one; compact for bars.
class KvSecondaryButton : public KvButtonBase {
    Q_OBJECT
public:
    KvSecondaryButton(const QString& label, KvIcon icon = {}, bool compact = false, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    QColor fillColor() const;
    QColor borderColor() const;
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvIcon icon_;
    bool compact_;
    // Fill and border have separate animations because hovering gives them different target
    // colours, and each must fade from its own current one.
    KvColorAnim* fill_;
    KvColorAnim* border_;
};

} // namespace kv
