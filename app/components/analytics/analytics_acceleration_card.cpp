/*
 * Builds the analytics card that sets a session's accelerations against its decelerations. The
 * constructor reads the counts from the row once and fills two panels, a summary with pills and a
 * small chart, and a detail panel with a large chart, metric rows and a worded insight, then hands
 * both to the base card. AccelDecelBars draws both charts and answers their tooltips from the same
 * bar geometry. The ratio is judged twice, by AccelDecelBalance for the ratio row and warning, and
 * by accelInsight for the sentence.
 */
#include "app/components/analytics/analytics_acceleration_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/utils/metric_display.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {
constexpr char32_t trendingDown = 0xe8e3, balance = 0xeaf6;

// Stacks a tinted icon, the value and a caption, all centred. The name becomes the object name of
// the value label, not of the pill, so a lookup by that name finds the number itself.
QWidget* metricPill(char32_t glyph, KvColor color, const QString& label, const QString& value, const char* name, QWidget* parent) {
    auto* pill = new QWidget(parent);
    auto* column = new QVBoxLayout(pill);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* square = new TintedBox(analyticsColor(color), KvColor::raised, pill);
    square->setFixedSize(32, 32);
    auto* inner = new QHBoxLayout(square);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(new AnalyticsIcon(KvIcon::material(glyph), 18, analyticsColor(color), KvColor::raised, 0.08, square), 0, Qt::AlignCenter);
    column->addWidget(square, 0, Qt::AlignHCenter);
    auto* v = new KvLabel(value, AnalyticsText::barlow(28, 800), color, pill);
    v->setObjectName(QString::fromLatin1(name));
    v->setReadableOn(KvColor::raised);
    v->setAlignment(Qt::AlignCenter);
    column->addWidget(v, 0, Qt::AlignHCenter);
    auto* caption = new KvLabel(label, AnalyticsText::overline(9), KvColor::inkSubtle, pill);
    caption->setReadableOn(KvColor::raised);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    return pill;
}

QWidget* legendDot(KvColor color, const QString& label, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* line = new QHBoxLayout(w);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new ColorSquare(color, 10, w));
    auto* l = new KvLabel(label, AnalyticsText::overline(9), KvColor::inkSubtle, w);
    l->setReadableOn(KvColor::surface);
    line->addWidget(l);
    return w;
}

} // namespace

std::optional<AccelDecelBalance> AccelDecelBalance::forSession(const SessionDataModel& row) {
    // The zero check keeps the division below defined. An empty result means no ratio can be
    // given, and the card then leaves out the ratio row and the notice.
    if (!row.accelerations_3ms || !row.decelerations_3ms || *row.decelerations_3ms == 0) return std::nullopt;
    const double ratio = double(*row.accelerations_3ms) / double(*row.decelerations_3ms);
    // The bound is inclusive: 8 accelerations to 10 decelerations give 0.8 and count as
    // deceleration-heavy. It is separate from the bands of accelInsight, so a ratio of 0.75 is
    // heavy here and still balanced there.
    return AccelDecelBalance{ratio, ratio <= 0.8};
}

AccelInsight accelInsight(double ratio) {
    if (ratio > 1.3)
        return {KvColor::green, AnalyticsGlyphs::trendingUp, QStringLiteral("High acceleration dominance suggests offensive / attacking play.")};
    if (ratio >= 0.7)
        return {KvColor::accent, balance, QStringLiteral("Balanced acceleration pattern \u2014 well-rounded play style.")};
    return {KvColor::amber, trendingDown, QStringLiteral("High deceleration suggests defensive positioning and reactive play.")};
}

// The counts are fixed for the widget's life, so the accessible description is written once here.
// The height comes from sizeHint, which depends on large_ being set already by the initialiser
// list.
AccelDecelBars::AccelDecelBars(int64_t a, int64_t d, bool large, QWidget* parent) : KvWidget(parent), a_(a), d_(d), large_(large) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    setAccessibleDescription(QStringLiteral("Accelerations %1, decelerations %2").arg(a_).arg(d_));
}
QSize AccelDecelBars::sizeHint() const { return {200, large_ ? 180 : 90}; }
double AccelDecelBars::scaleTop() const {
    const int64_t m = std::max(a_, d_);
    // The factor leaves headroom above the taller bar: counts of 30 and 20 give a top of 36, so
    // the taller bar fills 30 / 36 of the plot. With two zeros the scale is 1, because barRect
    // divides by it.
    return m == 0 ? 1.0 : 1.2 * double(m);
}
// The large chart keeps 22 pixels below the bars for its captions, which paintBody draws 4 below
// this line and 16 high. The two have to be changed together.
double AccelDecelBars::plotBottom() const { return height() - (large_ ? 22.0 : 4.0); }
// Index 0 is accelerations, centred at 30% of the width; any other index means decelerations, at
// 70%. In a large chart 180 high the plot runs from 6 to 158, so 30 on a scale of 36 gives a bar
// about 127 high. Painting and hit testing both rely on this rectangle.
QRectF AccelDecelBars::barRect(int i) const {
    const double w = large_ ? 40 : 20;
    const double cx = width() * (i == 0 ? 0.3 : 0.7);
    const double top = 6, bottom = plotBottom();
    const double h = (bottom - top) * double(i == 0 ? a_ : d_) / scaleTop();
    return {cx - w / 2, bottom - h, w, h};
}
int AccelDecelBars::barAt(const QPointF& pos) const {
    for (int i = 0; i < 2; ++i) {
        const QRectF r = barRect(i);
        // The column is widened by 4 pixels on each side and has no upper limit, so pointing above
        // a short or even empty bar still finds it.
        if (pos.x() >= r.left() - 4 && pos.x() <= r.right() + 4 && pos.y() <= plotBottom() + 4) return i;
    }
    return -1;
}
void AccelDecelBars::paintBody(QPainter& p, const KvTokens& t) {
    if (large_) {
        QColor grid = t.lineStrong;
        grid.setAlphaF(0.5f);
        const double top = 6, bottom = plotBottom();
        // Five lines at quarter steps, the first on the baseline and the last at the top of the
        // plot.
        for (int k = 0; k <= 4; ++k) KvPaint::hline(p, 0, width(), bottom - (bottom - top) * k / 4.0, grid);
    }
    // Same order as barRect's index. The card's pills, effort counts and legend use amber and red
    // for the same two quantities, so a change here must be repeated there.
    const QColor colors[2] = {t.amber, t.red};
    for (int i = 0; i < 2; ++i) {
        const QRectF r = barRect(i);
        if (r.height() <= 0) continue;
        // The radius is limited to half the bar's height, so a bar 8 high is rounded by 4 instead
        // of 6 and the corner curves cannot exceed it.
        p.fillPath(KvPaint::roundedPath(r, std::min(6.0, r.height() / 2), 0), colors[i]);
    }
    if (large_) {
        p.setFont(AnalyticsText::overline(9).font());
        p.setPen(t.readable(t.inkSubtle, t.raised));
        for (int i = 0; i < 2; ++i) {
            const QRectF r = barRect(i);
            p.drawText(QRectF(r.center().x() - 40, plotBottom() + 4, 80, 16), Qt::AlignCenter, i == 0 ? QStringLiteral("ACCEL") : QStringLiteral("DECEL"));
        }
    }
}
bool AccelDecelBars::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const int i = barAt(he->pos());
        // A tooltip still open from a bar is closed once the pointer asks for help elsewhere in
        // the chart.
        if (i < 0) QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), (i == 0 ? QStringLiteral("Accelerations") : QStringLiteral("Decelerations")) +
                                                    QStringLiteral(" \u00B7 ") + QString::number(i == 0 ? a_ : d_), this);
        return true;
    }
    return KvWidget::event(e);
}

// The base card is created with null contents, since the panels are built only in this body. The
// unnamed flag has no effect here.
AnalyticsAccelerationCard::AnalyticsAccelerationCard(ProviderContainer& container, SessionDataModel row, bool, QWidget* parent)
    : AnalyticsMetricCard(container, {QStringLiteral("Acceleration Analysis"), KvIcon::material(AnalyticsGlyphs::speedometer), KvColor::amber},
                          nullptr, nullptr, parent),
      row_(std::move(row)) {
    setObjectName(QStringLiteral("accelerationCard"));
    // The parameter has been moved into row_ by now, so everything below has to read the member.
    const SessionDataModel& r = row_;
    // A missing count becomes 0 for the charts, the total and the effort counts. The pills receive
    // the optional itself, so their formatter can still tell a missing count from a real zero.
    const int64_t a = r.accelerations_3ms.value_or(0), d = r.decelerations_3ms.value_or(0);

    auto* summary = new RaisedBox(8, 0.5);
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto* pills = new QHBoxLayout;
    pills->addWidget(metricPill(AnalyticsGlyphs::trendingUp, KvColor::amber, QStringLiteral("ACCELERATIONS"), formatMetricInt(r.accelerations_3ms),
                                "accelerationsValue", summary), 1);
    pills->addWidget(metricPill(trendingDown, KvColor::red, QStringLiteral("DECELERATIONS"), formatMetricInt(r.decelerations_3ms),
                                "decelerationsValue", summary), 1);
    column->addLayout(pills);
    auto* small = new AccelDecelBars(a, d, false, summary);
    small->setObjectName(QStringLiteral("smallAccelChart"));
    column->addWidget(small);
    auto* totalBox = new TintedBox(analyticsColor(KvColor::amber), KvColor::raised, summary);
    auto* totalLine = new QHBoxLayout(totalBox);
    totalLine->setContentsMargins(10, 6, 10, 6);
    auto* total = new KvLabel(QString::number(a + d) + QStringLiteral(" TOTAL HI EFFORTS"), AnalyticsText::overline(11), KvColor::amber, totalBox);
    total->setObjectName(QStringLiteral("totalEfforts"));
    totalBox->readable(total, analyticsColor(KvColor::amber));
    totalLine->addWidget(total, 0, Qt::AlignCenter);
    column->addWidget(totalBox, 0, Qt::AlignHCenter);

    // Created without a parent, like summary above; both are passed on by setContents at the end.
    auto* detail = new QWidget;
    auto* rows = new QVBoxLayout(detail);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Acceleration vs Deceleration"), detail));
    auto* chartBox = new RaisedBox(8, 0.5, detail);
    auto* chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(12, 12, 12, 12);
    auto* large = new AccelDecelBars(a, d, true, chartBox);
    large->setObjectName(QStringLiteral("largeAccelChart"));
    chartColumn->addWidget(large);
    rows->addWidget(chartBox);
    auto* legend = new QHBoxLayout;
    legend->setContentsMargins(0, 8, 0, 16);
    legend->addStretch();
    legend->addWidget(legendDot(KvColor::amber, QStringLiteral("ACCEL"), detail));
    legend->addSpacing(16);
    legend->addWidget(legendDot(KvColor::red, QStringLiteral("DECEL"), detail));
    legend->addStretch();
    rows->addLayout(legend);

    rows->addWidget(analyticsSectionLabel(QStringLiteral("High Intensity Efforts (>3 m/s\u00B2)"), detail));
    auto* efforts = new RaisedBox(8, 0.5, detail);
    auto* effortsLine = new QHBoxLayout(efforts);
    effortsLine->setContentsMargins(12, 10, 12, 10);
    auto* caption = new KvLabel(QStringLiteral("EFFORTS \u00B7 >3 M/S\u00B2"), AnalyticsText::overline(10), KvColor::inkSubtle, efforts);
    caption->setReadableOn(KvColor::raised);
    effortsLine->addWidget(caption, 2);
    // Appends one icon and number to the efforts line. Each cell has stretch 1 against the
    // caption's 2, so spare width is shared 2:1:1. It captures by reference and is used only
    // within this constructor.
    const auto count = [&](int64_t n, char32_t glyph, KvColor c) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(new AnalyticsIcon(KvIcon::material(glyph), 16, analyticsColor(c), KvColor::raised, 0, efforts));
        auto* l = new KvLabel(QString::number(n), AnalyticsText::barlow(16, 800), c, efforts);
        l->setReadableOn(KvColor::raised);
        cell->addWidget(l);
        cell->addStretch();
        effortsLine->addLayout(cell, 1);
    };
    count(a, AnalyticsGlyphs::trendingUp, KvColor::amber);
    count(d, trendingDown, KvColor::red);
    rows->addWidget(efforts);
    rows->addSpacing(8);
    // The unit is joined on only when there is a value, so a missing maximum shows a bare dash.
    rows->addWidget(new MetricRow(QStringLiteral("Max Acceleration"),
                                  r.max_acceleration ? toStringAsFixed(*r.max_acceleration, 1) + QStringLiteral(" m/s\u00B2") : QStringLiteral("\u2014"),
                                  QStringLiteral("max_acceleration"), detail));
    rows->addWidget(new MetricRow(QStringLiteral("Efforts per Minute"), formatMetricDouble(r.accelerations_per_min, 2),
                                  QStringLiteral("accelerations_per_min"), detail));
    const auto bal = AccelDecelBalance::forSession(r);
    if (bal) {
        auto* ratioRow = new MetricRow(QStringLiteral("Accel : Decel"), toStringAsFixed(bal->ratio, 2), QStringLiteral("accelerations_3ms"), detail);
        ratioRow->setObjectName(QStringLiteral("accelDecelRatio"));
        rows->addWidget(ratioRow);
        if (bal->decelHeavy) {
            auto* notice = new NoticeStrip(QStringLiteral("Deceleration-heavy session. Braking loads tissue more than accelerating does, so "
                                                          "this can carry more cost than the distance suggests."),
                                           detail);
            notice->setObjectName(QStringLiteral("decelHeavyNotice"));
            rows->addWidget(notice);
        }
    }
    rows->addSpacing(20);
    // Without decelerations the ratio counts as 0.
    const AccelInsight insight = accelInsight(d > 0 ? double(a) / double(d) : 0.0);
    // The insight's colour sets the box tint, icon and heading together, while the sentence stays
    // in the muted ink.
    auto* box = new TintedBox(analyticsColor(insight.color), KvColor::surface, detail);
    box->setObjectName(QStringLiteral("accelInsight"));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(10);
    line->addWidget(new AnalyticsIcon(KvIcon::material(insight.glyph), 20, analyticsColor(insight.color), KvColor::surface, 0.08, box), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* head = new KvLabel(QStringLiteral("INSIGHT"), AnalyticsText::overline(10), insight.color, box);
    box->readable(head, analyticsColor(insight.color));
    texts->addWidget(head);
    auto* sentence = new KvLabel(insight.sentence, AnalyticsText::barlow(13), KvColor::inkMuted, box);
    sentence->setObjectName(QStringLiteral("accelInsightText"));
    sentence->setMaxLines(0);
    box->readable(sentence, analyticsColor(KvColor::inkMuted));
    texts->addWidget(sentence);
    line->addLayout(texts, 1);
    rows->addWidget(box);
    // Comes last, when both panels are complete, and replaces the null contents given to the base
    // constructor.
    setContents(summary, detail);
}

} // namespace kv
