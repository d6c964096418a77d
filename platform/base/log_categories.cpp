#include "platform/base/log_categories.h"

namespace kv {

// Info and above by default: debug lines only when the rules ask for them.
Q_LOGGING_CATEGORY(kvRouter, "kv.router", QtInfoMsg)
Q_LOGGING_CATEGORY(kvServices, "kv.services", QtInfoMsg)
Q_LOGGING_CATEGORY(kvSync, "kv.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(kvPod, "kv.pod", QtInfoMsg)
Q_LOGGING_CATEGORY(kvApp, "kv.app", QtInfoMsg)

} // namespace kv
