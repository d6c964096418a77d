/*
 * Shows the figures an imported row's vendor reported, and a small outlined badge with the
 * vendor's name. The list builds its labels once, in its constructor, from the provenance it is
 * given, and offers no way to change them later. The badge lays out no children: it measures its
 * text for the size hint and draws it itself, both from one shared style.
 */
#include "app/components/analytics/vendor_metrics_list.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

VendorMetricsList::VendorMetricsList(const VendorProvenance& provenance, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vendorMetricsList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    intro_ = QStringLiteral("Exactly what ") + provenance.providerLabel() +
             QStringLiteral(" reported for this session. Figures shown elsewhere on this page are derived from these.");
    auto* intro = new KvLabel(intro_, AnalyticsText::barlow(12), KvColor::inkSubtle, this);
    intro->setObjectName(QStringLiteral("vendorIntro"));
    intro->setMaxLines(0);
    intro->setReadableOn(KvColor::surface);
    column->addWidget(intro);
    column->addSpacing(8);
    // With no metrics just the introduction remains and the row count stays 0.
    for (const VendorMetric& m : provenance.metrics) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* label = new KvLabel(m.label, AnalyticsText::barlow(13), KvColor::inkSubtle, this);
        label->setReadableOn(KvColor::surface);
        label->setEllipsis(true);
        // Ignoring the width hints leaves the split to the stretch factors, so a long text is
        // shortened instead of widening its column. In a row 508 wide, 8 go to the gap and the
        // rest splits into 300 and 200.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* value = new KvLabel(m.value, AnalyticsText::barlow(13, 700), KvColor::inkMuted, this);
        value->setReadableOn(KvColor::surface);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setEllipsis(true);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setObjectName(QStringLiteral("vendorValue:") + m.label);
        line->addWidget(label, 3);
        line->addWidget(value, 2);
        column->addLayout(line);
        ++rows_;
    }
}

namespace {
// Used for both measuring and drawing; a different font in either place would make the text miss
// its box.
TextStyle badgeStyle() { return AnalyticsText::overline(10); }
} // namespace

ProvenanceBadge::ProvenanceBadge(const QString& providerLabel, QWidget* parent) : KvWidget(parent), text_(providerLabel.toUpper()) {
    setObjectName(QStringLiteral("provenanceBadge"));
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ProvenanceBadge::sizeHint() const {
    const QSizeF s = KvText::measure(badgeStyle(), text_);
    // Rounded up before the padding of 8 a side and 4 above and below: text of 40.2 × 11.5 gives
    // 57 × 20.
    return {int(std::ceil(s.width())) + 16, int(std::ceil(s.height())) + 8};
}

void ProvenanceBadge::paintBody(QPainter& p, const KvTokens& t) {
    // Readable on a card's surface and on the page behind it.
    const QColor c = t.readable(t.readable(t.accent, t.background), t.surface);
    // The half-pixel inset keeps a one-pixel outline inside the widget and on whole pixels.
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, Qt::transparent, c);
    TextStyle st = badgeStyle();
    st.color = c;
    KvText::draw(p, QRectF(rect()), st, text_, {.alignment = Qt::AlignCenter});
}

} // namespace kv
