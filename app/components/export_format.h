#pragma once

namespace kv {

enum class ExportFormat { xlsx, csv, pdf };

} // namespace kv
