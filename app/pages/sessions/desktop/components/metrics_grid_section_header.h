#pragma once

#include "app/components/kv_button_base.h"

namespace kv {

// The header of the key metrics: a brand-red chevron that turns to point right while collapsed,
// the title, a rule below; a click (or Enter, Space) emits tapped().
class MetricsGridSectionHeader : public KvButtonBase {
    Q_OBJECT
public:
    MetricsGridSectionHeader(QString title, bool collapsed, QWidget* parent = nullptr);
    QString title() const { return title_; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return collapsed_; }
    // The chevron's turn: 0 pointing down, -90 pointing right.
    double chevronAngle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    bool collapsed_;
    KvTween* turn_;
};

} // namespace kv
