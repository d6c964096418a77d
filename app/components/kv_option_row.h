#pragma once

#include "app/design_system/kv_tap_widget.h"

#include <optional>

namespace kv {

// A tappable full-width option with a "CURRENT" chip when it is the current one.
class KvOptionRow : public KvPressWidget {
    Q_OBJECT
public:
    KvOptionRow(const QString& title, std::optional<QString> description, bool current,
                std::optional<KvColor> titleColor = {}, QWidget* parent = nullptr);
    bool hasCurrentChip() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    class KvChip* chip_ = nullptr;
};

} // namespace kv
