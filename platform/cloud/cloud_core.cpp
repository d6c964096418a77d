/*
 * Keeps one process-wide flag that initialising sets and nothing clears; the options go unused.
 */
#include "platform/cloud/cloud_core.h"

namespace kv {

namespace {
bool gInitialized = false;
}

QCoro::Task<void> CloudCore::initializeApp(CloudAppOptions options) {
    Q_UNUSED(options);
    gInitialized = true;
    co_return;
}

bool CloudCore::isInitialized() { return gInitialized; }

} // namespace kv
