#pragma once

#include "app/design_system/kv_icon.h"
#include "app/theme/kv/kv_tokens.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace kv {

// An action of the selection toolbar: gets the selected items, in the order they were selected.
struct BatchAction {
    KvIcon icon;
    QString label;
    std::function<void(const QVariantList& selected)> action;
    KvColor color = KvColor::red;
};

} // namespace kv
