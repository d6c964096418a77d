/*
 * Defines the four platform logging categories, each printing from info level upwards by default.
 */
#include "platform/base/platform_log_categories.h"

namespace kv {

Q_LOGGING_CATEGORY(kvChannels, "kv.channels", QtInfoMsg)
Q_LOGGING_CATEGORY(kvHost, "kv.host", QtInfoMsg)
Q_LOGGING_CATEGORY(kvCloud, "kv.cloud", QtInfoMsg)
Q_LOGGING_CATEGORY(kvTasks, "kv.tasks", QtInfoMsg)

} // namespace kv
