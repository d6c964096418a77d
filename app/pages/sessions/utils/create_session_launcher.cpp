/*
 * Forwards to the dialog's own show and returns its task, so callers need not include the dialog.
 */
#include "app/pages/sessions/utils/create_session_launcher.h"

#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"

namespace kv {

QCoro::Task<std::optional<bool>> openCreateSessionFlow(const QWidget* context, KvNavigator& navigation) {
    return MacOSCreateSessionDialog::show(context, navigation);
}

} // namespace kv
