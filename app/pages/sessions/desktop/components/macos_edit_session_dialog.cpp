#include "app/pages/sessions/desktop/components/macos_edit_session_dialog.h"

#include "app/models/session_model.h"

namespace kv {

QCoro::Task<void> MacOSEditSessionDialog::show(const QWidget*, const SessionModel&) { co_return; }

} // namespace kv
