#pragma once
// The program's logging categories. Their debug lines are off unless asked for, for example
// QT_LOGGING_RULES="kv.*.debug=true" (or "kv.sync.debug=true" for one of them); what they write
// at info level and above names no person and no record id.

#include <QLoggingCategory>

namespace kv {

Q_DECLARE_LOGGING_CATEGORY(kvRouter)   // "kv.router": navigations and redirects
Q_DECLARE_LOGGING_CATEGORY(kvServices) // "kv.services": the backend requests of services and holders
Q_DECLARE_LOGGING_CATEGORY(kvSync)     // "kv.sync": pod syncs, imports, data processing and recalculations
Q_DECLARE_LOGGING_CATEGORY(kvPod)      // "kv.pod": the pod link and its plug-in
Q_DECLARE_LOGGING_CATEGORY(kvApp)      // "kv.app": start-up, sign-in, pages and the desktop

} // namespace kv
