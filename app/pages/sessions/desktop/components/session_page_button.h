#pragma once

#include "app/components/kv_button_base.h"

#include <QColor>

namespace kv {

class KvColorAnim;

// The session pages' square 40-high buttons: primary is filled with the page accent, secondary is
// outlined and tinted under the pointer. The label is set in the page's mono capitals.
class SessionPageButton : public KvButtonBase {
public:
    SessionPageButton(const QString& label, bool primary, QColor accent, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
    bool primary_;
    QColor accent_;
    KvColorAnim* fill_;
};

} // namespace kv
