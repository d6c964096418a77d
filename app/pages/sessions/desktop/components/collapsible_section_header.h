#pragma once

#include "app/components/kv_button_base.h"

#include <QString>
#include <optional>

namespace kv {

// The folding header of a session section: a chevron (pointing right while folded), the title,
// and with a count a "·" and the count (ink above zero, muted at zero). A click, Enter or Space
// emits tapped(); the owner decides what folds.
class CollapsibleSectionHeader : public KvButtonBase {
    Q_OBJECT
public:
    CollapsibleSectionHeader(QString title, std::optional<int> count, QWidget* parent = nullptr);
    QString title() const { return title_; }
    std::optional<int> count() const { return count_; }
    void setFolded(bool folded, bool animate = true);
    bool isFolded() const;
    // The chevron's turn: 0 pointing down, -90 pointing right.
    double chevronAngle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::optional<int> count_;
    KvTween* turn_;
};

} // namespace kv
