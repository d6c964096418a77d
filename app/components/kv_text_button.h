#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

class KvSpinner;

// A button drawn as its text alone, in the accent colour (the subtle ink while inactive); busy,
// a small spinner stands in for the text and presses are ignored.
class KvTextButton : public KvButtonBase {
    Q_OBJECT
public:
    explicit KvTextButton(const QString& label, bool bold = false, QWidget* parent = nullptr);
    QString label() const { return label_; }
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    bool isActive() const override { return activeFlag() && !busy_; }
    QColor contentColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TextStyle style() const;
    QString label_;
    bool bold_;
    bool busy_ = false;
    KvSpinner* spinner_;
};

} // namespace kv
