/*
 * Builds a metric tile as a vertical stack: an upper-cased caption, the value with an optional
 * unit, and an optional row for delta and note. The labels are made once in the constructor and
 * sit on top of what paintEvent draws, which is the box and the accent strip. Compact mode is
 * settled at construction through margins and font sizes, so the kept options matter later for the
 * strip alone.
 */
#include "app/components/kv_metric_tile.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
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

KvMetricTile::KvMetricTile(const QString& label, const QString& value, Options options, QWidget* parent)
    : KvWidget(parent), options_(options) {
    // Label "CPU", value "42" and unit "%" read as "CPU: 42 %"; delta and note are not part of the
    // name.
    setAccessibleName(label + QStringLiteral(": ") + value + (options.unit ? QLatin1Char(' ') + *options.unit : QString()));
    const bool c = options.compact;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(c ? 14 : 18, c ? 12 : 16, c ? 14 : 18, c ? 12 : 16);
    column->setSpacing(0);
    column->addWidget(new KvLabel(label.toUpper(), KvTheme::monoStyle({.fontSize = 10, .fontWeight = 600, .letterSpacing = 1.2, .height = 1.0}),
                                  KvColor::inkSubtle, this));
    column->addSpacing(6);
    const double size = c ? 22 : 30;
    // The spacing tightens with the size: 30 * -0.02 = -0.6, or -0.44 for the compact 22.
    const TextStyle valueStyle = KvTheme::sansStyle({.fontSize = size, .fontWeight = 900, .letterSpacing = size * -0.02, .height = 1.0,
                                                     .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(0);
    auto* v = new KvLabel(value, valueStyle, KvColor::ink, this);
    v->setEllipsis(true);
    valueRow->addWidget(v, 0, Qt::AlignBottom);
    if (options.unit) {
        const double us = c ? 11 : 12;
        const TextStyle unitStyle = KvTheme::monoStyle({.fontSize = us, .fontWeight = 500, .letterSpacing = us * 0.05, .height = 1.0});
        auto* u = new KvLabel(*options.unit, unitStyle, KvColor::inkMuted, this);
        // Baselines meet: lift the unit by the difference of the two descents.
        const double lift = QFontMetricsF(valueStyle.font()).descent() * 1.0 - QFontMetricsF(unitStyle.font()).descent();
        u->setContentsMargins(0, 0, 0, 0);
        valueRow->addSpacing(6);
        auto* holder = new QVBoxLayout;
        // The lift is measured on the font's natural height, so it is scaled by size over that
        // height before it becomes a bottom margin. The clamp to 0 covers a unit whose descent is
        // the larger one.
        holder->setContentsMargins(0, 0, 0, std::max(0, int(std::round(lift * size / (QFontMetricsF(valueStyle.font()).height()) ))));
        holder->addStretch(1);
        holder->addWidget(u);
        valueRow->addLayout(holder);
    }
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    // With neither text the whole row is skipped, its gap of 6 included.
    if (options.delta || options.note) {
        column->addSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        const TextStyle small = KvTheme::monoStyle({.fontSize = 10, .letterSpacing = 0.5, .height = 1.0});
        if (options.delta) {
            // The first character picks the colour: "-3%" is red, while "+3%" and an unsigned "0%"
            // are green.
            delta_ = new KvLabel(*options.delta, small.copyWith({.fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}),
                                 options.delta->startsWith(QLatin1Char('-')) ? KvColor::red : KvColor::green, this);
            row->addWidget(delta_);
            if (options.note) row->addSpacing(8);
        }
        if (options.note) {
            note_ = new KvLabel(*options.note, small, KvColor::inkSubtle, this);
            note_->setEllipsis(true);
            // The note takes the remaining width and is cut with an ellipsis; without a note, a
            // stretch keeps the delta at the left.
            row->addWidget(note_, 1);
        } else {
            row->addStretch(1);
        }
        column->addLayout(row);
    }
    // Takes up spare height, so the content stays at the top when the tile is stretched to its
    // row.
    column->addStretch(1);
}

void KvMetricTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, rect(), 8, t.surface, t.line);
    if (options_.accent) {
        p.setRenderHint(QPainter::Antialiasing);
        // Without this clip the square-ended strip would stick out past the rounded corners on the
        // left.
        p.setClipPath([&] {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            return path;
        }());
        p.fillRect(QRectF(0, 0, 2, height()), t.accent);
    }
}

} // namespace kv
