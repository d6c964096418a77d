/*
 * Builds the framed card and the boxes that the panels show in place of their content, and swaps
 * one shown widget for another. The box functions return a new widget owned by the given parent,
 * which a panel then passes to squadReplace() to put it in its layout.
 */
#include "app/pages/load_management/squad_panel_parts.h"

#include "app/components/kv_label.h"
#include "app/components/return_to_play/rtp_parts.h"
#include "app/design_system/adaptive.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kv {

SquadCard::SquadCard(QWidget* parent) : KvWidget(parent) {}

void SquadCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the border sharp and
    // inside the widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to
    // 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, tokens().surface);
    p.setPen(QPen(tokens().lineStrong, 1));
    p.drawPath(path);
}

QWidget* squadLoadingBox(double height, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("squadLoading"));
    box->setFixedHeight(int(height));
    auto* v = new QVBoxLayout(box);
    v->addWidget(new AdaptiveLoadingIndicator({}, {}, box), 0, Qt::AlignCenter);
    return box;
}

QWidget* squadStateBox(char32_t icon, const QString& title, const QString& detail, bool error, QWidget* parent) {
    auto* box = new SquadCard(parent);
    box->setObjectName(error ? QStringLiteral("squadError") : QStringLiteral("squadState"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(24, 28, 24, 28);
    v->setSpacing(8);
    v->addWidget(new RtpIcon(icon, 36, error ? KvColor::red : KvColor::inkMuted, box), 0, Qt::AlignHCenter);
    auto* t = KvLabel::wrapping(title, KvTheme::sansStyle({.fontSize = 15, .fontWeight = 700}), KvColor::ink, box);
    t->setObjectName(QStringLiteral("squadStateTitle"));
    t->setAlignment(Qt::AlignHCenter);
    v->addWidget(t);
    if (!detail.isEmpty()) {
        auto* d = KvLabel::wrapping(detail, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, box);
        d->setObjectName(QStringLiteral("squadStateDetail"));
        d->setAlignment(Qt::AlignHCenter);
        v->addWidget(d);
    }
    return box;
}

// Updates the caller's pointer through the reference, so it does not keep pointing at the old
// widget. The old one is hidden at once but deleted later, which lets a swap run from one of its
// own signals. Passing the same widget changes nothing, and a null next just empties the slot.
void squadReplace(QVBoxLayout* host, QWidget*& current, QWidget* next) {
    if (current == next) return;
    if (current) {
        host->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) host->addWidget(next);
}

} // namespace kv
