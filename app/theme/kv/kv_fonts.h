#pragma once

#include <QString>

namespace kv {

// The application's fonts: "Barlow" and "BarlowCondensed" from the asset folder (a Debian sans
// when absent), "KvMono" (JetBrains Mono) and the Material icon font.
namespace KvFonts {

// Loads the font files once; later calls do nothing. Needs a QGuiApplication.
void ensureLoaded();
// The asset folder: $KV_ASSETS_DIR, else "assets" or "build/assets" beside the program or one
// of its parent folders. Empty when none is found.
QString assetsDir();
// The family that serves a design-system family name ("Barlow", "BarlowCondensed", "KvMono").
QString resolveFamily(const QString& family);
// Whether the real Barlow faces were found (otherwise the fallback sans serves).
bool barlowLoaded();
bool barlowCondensedLoaded();
// Family of the Material icon font ("Material Icons"), empty when it is not installed.
QString materialIconFamily();
// Logical pixels to points for QFont at the screen's logical DPI.
double pixelsToPoints(double px);

} // namespace KvFonts
} // namespace kv
