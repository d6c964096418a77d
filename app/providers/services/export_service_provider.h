#pragma once

#include "platform/state/provider.h"

#include <memory>

namespace kv {

class ExportService;

// The export service while a screen exports or saves; it reads the session-data service once
// (a new one when that gives none).
extern const Provider<std::shared_ptr<ExportService>> exportServiceProvider;

} // namespace kv
