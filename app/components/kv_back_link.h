#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A back control: chevron and label with an accent left border while hovered (100 ms).
class KvBackLink : public KvWidget {
    Q_OBJECT
public:
    explicit KvBackLink(const QString& label, QWidget* parent = nullptr);
    // "DASHBOARD", going to "/home".
    static KvBackLink* dashboard(QWidget* parent = nullptr);
    QSize sizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString label_;
};

} // namespace kv
