#pragma once

#include "app/design_system/kv_widget.h"

#include <optional>

namespace kv {

// A tappable full-width option with a "CURRENT" chip when it is the current one.
class KvOptionRow : public KvWidget {
    Q_OBJECT
public:
    KvOptionRow(const QString& title, std::optional<QString> description, bool current,
                std::optional<KvColor> titleColor = {}, QWidget* parent = nullptr);
    bool hasCurrentChip() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    class KvChip* chip_ = nullptr;
    bool down_ = false;
};

} // namespace kv
