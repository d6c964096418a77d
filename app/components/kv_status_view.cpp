/*
 * Fills a widget once, at construction, with one of two vertically centred arrangements chosen by
 * the loading option. Loading shows a spinner and an optional message; otherwise an icon and a
 * message are followed by optional detail text, a retry button and an action button. Button taps
 * are passed on as the view's own signals, so the owner does the work. The options aren't applied
 * again later, so a different state needs a new view.
 */
#include "app/components/kv_status_view.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_spinner.h"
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

// Leaves the message empty, so the resulting view is a spinner with no text or gap below it.
KvStatusView::Options KvStatusView::loadingOptions() {
    Options o;
    o.icon = KvIcon::material(MaterialIcons::hourglassEmpty);
    o.loading = true;
    return o;
}

// The parameter has been moved from by the time the body runs, so everything below must read
// options_.
KvStatusView::KvStatusView(Options options, QWidget* parent) : KvWidget(parent), options_(std::move(options)) {
    auto* outer = new QVBoxLayout(this);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    // Equal stretches above and below share the spare height, which keeps the column in the
    // middle.
    outer->addStretch(1);
    outer->addLayout(column);
    outer->addStretch(1);
    if (options_.loading) {
        outer->setContentsMargins(0, 0, 0, 0);
        auto* spinner = new KvSpinner(28, 2.5, this);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        if (!options_.message.isEmpty()) {
            column->addSpacing(12);
            column->addWidget(new KvLabel(options_.message, KvTheme::sans(13), KvColor::inkMuted, this), 0, Qt::AlignHCenter);
        }
        // Loading ends here: icon, error, detail, retry and actionLabel have no effect, and
        // retryButton() and actionButton() return null.
        return;
    }
    outer->setContentsMargins(32, 32, 32, 32);
    column->addWidget(new KvIconView(options_.icon, 34, options_.error ? KvColor::red : KvColor::inkSubtle, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* message = KvLabel::wrapping(options_.message, KvTheme::sans(13, 600), KvColor::ink, this);
    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(message, 0, Qt::AlignHCenter);
    // Tests whether a detail was given, not whether it has text: an empty string still adds the
    // gap and a label.
    if (options_.detail) {
        column->addSpacing(6);
        auto* detail = KvLabel::wrapping(*options_.detail, KvTheme::sans(10, {}, {}, 1.5), KvColor::inkSubtle, this);
        detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        detail->setMaxTextWidth(420);
        column->addWidget(detail, 0, Qt::AlignHCenter);
    }
    if (options_.retry) {
        column->addSpacing(16);
        retry_ = KvButton::secondary(QStringLiteral("RETRY"), {}, false, this);
        connect(retry_, &KvButtonBase::tapped, this, &KvStatusView::retryPressed);
        column->addWidget(retry_, 0, Qt::AlignHCenter);
    }
    if (options_.actionLabel) {
        column->addSpacing(16);
        action_ = KvButton::primary(*options_.actionLabel, {}, false, this);
        connect(action_, &KvButtonBase::tapped, this, &KvStatusView::actionPressed);
        column->addWidget(action_, 0, Qt::AlignHCenter);
    }
}

void KvStatusView::paintEvent(QPaintEvent*) {}

} // namespace kv
