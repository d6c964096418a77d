#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// A quick action of the information panel. Primary: filled with the accent, icon and label
// centred. Secondary: icon, label and "→", outlined, turning accent while the pointer is over it.
class BrutalistQuickActionButton : public KvButtonBase {
    Q_OBJECT
public:
    BrutalistQuickActionButton(KvIcon icon, QString label, bool primary, QWidget* parent = nullptr);
    QString label() const { return label_; }
    bool isPrimary() const { return primary_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvIcon icon_;
    QString label_;
    bool primary_;
    KvColorAnim* fill_;
    KvColorAnim* ink_;
};

} // namespace kv
