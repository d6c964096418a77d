#pragma once

#include "app/components/kv_label.h"
#include "app/design_system/kv_widget.h"

#include <optional>

namespace kv {

// One upper-cased mono line.
class KvOverline : public KvLabel {
    Q_OBJECT
public:
    KvOverline(const QString& text, std::optional<KvColor> color = {}, QWidget* parent = nullptr);
};

} // namespace kv
