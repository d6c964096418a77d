/*
 * Shows one metric as a label and a value, either as a row of child widgets or as a chip that
 * paints itself, and gathers chips into a wrapping line. A row leaves sizing to its layout, while
 * a chip measures its own text, so its size hint and its painting have to share the same styles,
 * paddings and gaps. Both pass their optional key to a VisibleMetricKey, and the same key decides
 * whether the metric information can be opened from them.
 */
#include "app/components/analytics/metric_row.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_info_sheet.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

namespace kv {

// metricKey is moved from here, so the body reads key_ instead.
MetricRow::MetricRow(const QString& label, const QString& value, std::optional<QString> metricKey, QWidget* parent)
    : KvWidget(parent), key_(std::move(metricKey)) {
    setObjectName(QStringLiteral("row:") + label);
    setAccessibleName(label + QStringLiteral(": ") + value);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(6);
    label_ = new KvLabel(label, AnalyticsText::barlow(13, 500), KvColor::inkSubtle, this);
    label_->setReadableOn(KvColor::surface);
    label_->setEllipsis(true);
    // Ignored lets the label shrink below its text width, so a narrow row shortens the label and
    // leaves the value whole.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    value_ = new KvLabel(value, AnalyticsText::barlow(13, 700), KvColor::ink, this);
    row->addWidget(value_);
    if (key_) {
        info_ = metricInfoButton(*key_, 14, this);
        row->addWidget(info_);
    }
    // A keyed row is at least as tall as its information button, and an unkeyed one at least 24.
    setMinimumHeight(info_ ? info_->sizeHint().height() : 24);
    visibility_ = new VisibleMetricKey(this, key_);
}

QString MetricRow::label() const { return label_->text(); }
QString MetricRow::value() const { return value_->text(); }

namespace {
constexpr double kChipPadX = 12, kChipPadY = 8, kChipGap = 4, kChipIcon = 14;
TextStyle chipLabelStyle() { return AnalyticsText::overline(10); }
TextStyle chipValueStyle() { return AnalyticsText::barlow(16, 700); }
} // namespace

MetricValueChip::MetricValueChip(const QString& label, const QString& value, Options options, QWidget* parent)
    : KvButtonBase(parent), label_(label), value_(value), options_(std::move(options)) {
    setObjectName(QStringLiteral("chip:") + label);
    setAccessibleName(label + QStringLiteral(": ") + value);
    if (options_.metricKey) {
        // The lambda captures its own copy of the key, and the connection ends with the chip
        // because the chip is its context object.
        const QString key = *options_.metricKey;
        connect(this, &KvButtonBase::tapped, this, [this, key] { MetricInfoSheet::show(this, key); });
    } else {
        setFocusPolicy(Qt::NoFocus);
        setClickable(false);
    }
    new VisibleMetricKey(this, options_.metricKey);
}

// The wider of the two lines sets the width. A 50 wide label with both icons needs 50 + 18 + 18 =
// 86, and over a 40 wide value the chip is 86 + 24 = 110 wide.
QSize MetricValueChip::sizeHint() const {
    const QSizeF l = KvText::measure(chipLabelStyle(), label_.toUpper());
    const QSizeF v = KvText::measure(chipValueStyle(), value_);
    double top = l.width();
    if (options_.icon) top += kChipIcon + kChipGap;
    if (hasInfoIcon()) top += kChipIcon + kChipGap;
    const double w = std::max(top, v.width()) + 2 * kChipPadX;
    const double h = std::max(l.height(), kChipIcon) + kChipGap + v.height() + 2 * kChipPadY;
    // Rounding up keeps a fractional text width from being cut.
    return {int(std::ceil(w)), int(std::ceil(h))};
}

void MetricValueChip::paintBody(QPainter& p, const KvTokens& t) {
    const QColor c = options_.fixedColor ? *options_.fixedColor : t.color(color());
    KvPaint::box(p, QRectF(rect()), 6, withOpacity(c, 0.08 + 0.06 * hoverValue()), withOpacity(c, 0.30));
    // Icon and label colours are chosen for contrast against this fill, which does not change with
    // hover.
    const QColor fill = analyticsTint(c, t.surface);
    const QSizeF l = KvText::measure(chipLabelStyle(), label_.toUpper());
    const double lineH = std::max(l.height(), kChipIcon);
    double x = kChipPadX;
    const double y = kChipPadY;
    if (options_.icon) {
        paintKvIcon(p, QRectF(x, y, kChipIcon, lineH), *options_.icon, kChipIcon, t.readable(c, fill, 3.0));
        x += kChipIcon + kChipGap;
    }
    TextStyle ls = chipLabelStyle();
    ls.color = t.readable(t.inkSubtle, fill);
    KvText::draw(p, QRectF(x, y, l.width() + 1, lineH), ls, label_.toUpper(), {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    // The information icon follows the label text directly and is not aligned to the right edge,
    // which matches the order summed in sizeHint().
    x += l.width() + kChipGap;
    if (hasInfoIcon()) paintKvIcon(p, QRectF(x, y, kChipIcon, lineH), KvIcon::material(AnalyticsGlyphs::info), 12, *ls.color);
    TextStyle vs = chipValueStyle();
    vs.color = t.ink;
    KvText::draw(p, QRectF(kChipPadX, y + lineH + kChipGap, width() - 2 * kChipPadX, height()), vs, value_);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, t.accent);
}

MetricChipRow::MetricChipRow(const QList<QWidget*>& chips, int spacing, QWidget* parent) : QWidget(parent) {
    auto* flow = new KvFlowLayout(this, spacing, spacing);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* c : chips) flow->addWidget(c);
}

} // namespace kv
