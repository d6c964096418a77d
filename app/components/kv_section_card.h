#pragma once

#include "app/design_system/kv_widget.h"

namespace kv {

// A card with a title, a count and an action over a body that takes the remaining height.
class KvSectionCard : public KvWidget {
    Q_OBJECT
public:
    KvSectionCard(const QString& title, int count, QWidget* action, QWidget* body, QMargins margin = QMargins(18, 14, 18, 18),
                  QWidget* parent = nullptr);
    void setCount(int count);
    QString countText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QMargins margin_;
    class KvLabel* count_;
};

} // namespace kv
