#pragma once

#include "app/pages/sessions/desktop/session_page_navigation.h"

#include <QCoroTask>
#include <optional>

class QWidget;

namespace kv {

// Opens the new-session dialog without a team or sport over context: true after a creation,
// false after CANCEL, none when dismissed.
QCoro::Task<std::optional<bool>> openCreateSessionFlow(const QWidget* context, SessionPageNavigation navigation);

} // namespace kv
