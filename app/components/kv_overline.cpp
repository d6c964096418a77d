/*
 * Turns the given text to upper case and hands it, with a fixed mono style, to the label base
 * class, using inkSubtle when no colour is passed.
 */
#include "app/components/kv_overline.h"

#include "app/components/kv_label.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvOverline::KvOverline(const QString& text, std::optional<KvColor> color, QWidget* parent)
    : KvLabel(text.toUpper(), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.8, .height = 1.0}),
              color.value_or(KvColor::inkSubtle), parent) {}

} // namespace kv
