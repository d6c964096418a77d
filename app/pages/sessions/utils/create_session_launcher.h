#pragma once

#include "app/design_system/kv_navigator.h"

#include <QCoroTask>
#include <optional>

class QWidget;

namespace kv {

// Opens the new-session dialog without a team or sport over context: true after a creation,
// false after CANCEL, none when dismissed.
QCoro::Task<std::optional<bool>> openCreateSessionFlow(const QWidget* context, KvNavigator& navigation);

} // namespace kv
