#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

class KvColorAnim;

// The plain action of the template sheets: transparent with a border; under the pointer the border
// and the label take the accent. Inactive: the border at 40 % and the label muted at 50 %.
class BrutalistSecondaryButton : public KvButtonBase {
    Q_OBJECT
public:
    explicit BrutalistSecondaryButton(const QString& label, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QColor borderColor() const;
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    KvColorAnim* border_;
    KvColorAnim* ink_;
};

} // namespace kv
