#pragma once
// The logging categories of the platform layers below the application (see log_categories.h for
// the rules: debug off unless asked for, no person or record id at info level and above).

#include <QLoggingCategory>

namespace kv {

Q_DECLARE_LOGGING_CATEGORY(kvChannels) // "kv.channels": the method and event channels between app and plug-ins
Q_DECLARE_LOGGING_CATEGORY(kvHost)     // "kv.host": the engine loading the application library
Q_DECLARE_LOGGING_CATEGORY(kvCloud)    // "kv.cloud": the sign-in session and its token store
Q_DECLARE_LOGGING_CATEGORY(kvTasks)    // "kv.tasks": background tasks that failed with nobody awaiting them

} // namespace kv
