#pragma once

// The snipping panels' glyphs, text styles and fill.

#include "app/pages/sessions/desktop/components/snipping_panels.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// Material glyphs the desktop icon set has no picture for.
constexpr char32_t kScissorsGlyph = 0xe14e, kSplitGlyph = 0xe0b6, kSparkleGlyph = 0xe3e7, kRouteGlyph = 0xe8e4;

inline TextStyle snipButtonStyle() { return KvTheme::sansStyle({.fontSize = 13, .fontWeight = 700, .letterSpacing = 0.3}); }
inline TextStyle snipHeading() { return KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}); }
inline TextStyle snipBody(int weight = 500, double size = 13) { return KvTheme::sansStyle({.fontSize = size, .fontWeight = weight}); }
inline TextStyle snipMono(double size = 11) { return KvTheme::monoStyle({.fontSize = size}); }

// The panels' fill: raised at 50 % over the page in the dark theme, surface in the light one.
inline QColor snipPanelFill(const KvTokens& t) { return t.isDark() ? mixColor(t.surface, t.raised, 0.5) : t.surface; }

inline KvLabel* snipLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

} // namespace kv
