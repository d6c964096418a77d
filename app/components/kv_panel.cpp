/*
 * Stacks a title, an optional subtitle, a divider and the caller's sections in one content widget
 * and puts that widget in a vertical scroll area filling the panel. The side margins follow the
 * display width, so they are set at the end of construction and again on each resize and show.
 */
#include "app/components/kv_panel.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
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

KvPanel::KvPanel(const QString& title, std::optional<QString> subtitle, QList<QWidget*> sections, QWidget* parent)
    : KvWidget(parent), content_(new QWidget) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    column_ = new QVBoxLayout(content_);
    column_->setSpacing(0);
    column_->addWidget(KvLabel::wrapping(title, KvTheme::sans(26, 900, {}, 1.1, -0.52), KvColor::ink, content_));
    if (subtitle) {
        column_->addSpacing(6);
        column_->addWidget(KvLabel::wrapping(*subtitle, KvTheme::sans(13, {}, {}, 1.4), KvColor::inkMuted, content_));
    }
    column_->addSpacing(20);
    column_->addWidget(new KvDivider(content_));
    column_->addSpacing(20);
    for (int i = 0; i < sections.size(); ++i) {
        if (i > 0) column_->addSpacing(16);
        column_->addWidget(sections[i]);
    }
    // The stretch takes any spare height, so the sections stay together at the top.
    column_->addStretch(1);
    outer->addWidget(new KvScrollArea(content_, Qt::Vertical, this));
    // applyInsets writes to column_, so it has to come after the layout is created.
    applyInsets();
}

int KvPanel::sideInset() const { return displayWidth(this) >= 600 ? 28 : 16; }

void KvPanel::applyInsets() {
    const int side = sideInset();
    column_->setContentsMargins(side, 28, side, 32);
}

void KvPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

void KvPanel::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    applyInsets();
}

void KvPanel::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    applyInsets();
}

} // namespace kv
