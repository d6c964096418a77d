#include "app/pages/sessions/desktop/components/macos_duplicate_session_dialog.h"

#include "app/models/session_model.h"

namespace kv {

QCoro::Task<void> MacOSDuplicateSessionDialog::show(const QWidget*, const SessionModel&, const QString&) { co_return; }

} // namespace kv
