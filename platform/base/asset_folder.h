#pragma once

#include <QString>

namespace kv {

// The application's asset folder (fonts, icons, map files): KV_ASSETS_DIR when it names a
// folder, else the nearest "assets", "data/flutter_assets" or "build/assets" holding fonts or
// icons, looking up from the program's folder; empty when there is none.
QString applicationAssetsDir();

} // namespace kv
