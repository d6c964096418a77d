/*
 * Builds the shared colours and text styles from constants on each call; the colour literals are
 * 0xAARRGGBB, with FF for full opacity.
 */
#include "app/components/brutalist_style.h"

#include "app/theme/kv/kv_theme.h"

namespace kv::BrutalistStyle {

QColor accent() { return QColor::fromRgba(0xFFFF4A3D); }
QColor errorRed() { return QColor::fromRgba(0xFFD32F2F); }
TextStyle labelStyle() { return KvTheme::sans(11, 800, {}, 1.3, 1); }
TextStyle suffixStyle() { return KvTheme::sans(9, 700, {}, 1.3, 0.8); }
TextStyle buttonStyle() { return KvTheme::sans(12, 800, {}, 1.2, 1); }

} // namespace kv::BrutalistStyle
