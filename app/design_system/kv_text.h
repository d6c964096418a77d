#pragma once

#include "app/theme/kv/text_style.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <limits>

class QPainter;

namespace kv::KvText {

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

struct Options {
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    int maxLines = 1;      // 0 means as many as needed (wrapping)
    bool ellipsis = false; // cut the last line with "…"
    double textScale = 1.0;
};

// Height of one line: the size times the style's line height, or the font's own line height.
double lineHeight(const TextStyle& style, double textScale = 1.0);
// Size of the text laid out in maxWidth; honours line height, letter spacing, tabular figures.
QSizeF measure(const TextStyle& style, const QString& text, double maxWidth = kUnbounded, const Options& options = {});
// Draws the text in rect in the style's colour (or the painter's pen when the style has none).
void draw(QPainter& painter, const QRectF& rect, const TextStyle& style, const QString& text, const Options& options = {});
// Distance from the top of the first line box to its baseline.
double firstBaseline(const TextStyle& style, double textScale = 1.0);

} // namespace kv::KvText
