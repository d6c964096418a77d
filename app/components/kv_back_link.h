#pragma once

#include "app/design_system/kv_button_base.h"

namespace kv {

// A back control: chevron and label with an accent left border while hovered (100 ms); Enter or
// Space with keyboard focus taps it.
class KvBackLink : public KvButtonBase {
    Q_OBJECT
public:
    explicit KvBackLink(const QString& label, QWidget* parent = nullptr);
    // "DASHBOARD", going to "/home".
    static KvBackLink* dashboard(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_;
};

} // namespace kv
