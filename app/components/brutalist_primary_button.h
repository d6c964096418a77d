#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

class KvColorAnim;
class KvSpinner;

// The main action of the template sheets: filled with the accent; the label (white or black,
// whichever reads on the fill; ellipsised when too long) follows the icon, or a small spinner
// while loading. Inactive buttons show the accent at 40 %, hovered ones at 90 %.
class BrutalistPrimaryButton : public KvButtonBase {
    Q_OBJECT
public:
    explicit BrutalistPrimaryButton(const QString& label, KvIcon icon = {}, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeSpinner();
    QString label_;
    KvIcon icon_;
    bool loading_ = false;
    KvSpinner* spinner_;
    QColor spinnerInk_;
    KvColorAnim* fill_;
};

} // namespace kv
