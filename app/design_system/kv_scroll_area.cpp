/*
 * Wraps one content widget in a frameless scroll area that scrolls along a single axis and takes
 * its size hints from the content. The constructor sets up the bars and watches the content;
 * layout requests from it make the area announce new hints to its own parent. The bar colours come
 * from the theme tokens and are applied again when the area is shown or its palette changes.
 */
#include "app/design_system/kv_scroll_area.h"

#include "app/theme/kv/kv_tokens.h"

#include <QEvent>
#include <QScrollBar>

namespace kv {

KvScrollArea::KvScrollArea(QWidget* content, Qt::Orientation orientation, QWidget* parent)
    : QScrollArea(parent), orientation_(orientation) {
    setFrameShape(QFrame::NoFrame);
    // The content is resized with the viewport, which matters because the bar across the scrolling
    // axis is off.
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // No style sheet on the area itself: it would cut its content off from the theme's palette.
    if (orientation == Qt::Vertical) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    if (content) {
        setWidget(content);
        // setWidget turns the background on; the content is drawn over its parent's fill.
        content->setAutoFillBackground(false);
        content->installEventFilter(this);
    }
    restyle();
}

// An 8px bar with 1px margins at its sides leaves a 6px handle, so the 3px radius rounds its ends
// fully.
QString thinScrollBarStyle(const KvTokens& t) {
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
                          "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
                          "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px; min-width: 24px; }"
                          "QScrollBar::handle:hover { background: %2; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(t.lineStrong.name(), t.inkSubtle.name());
}

void KvScrollArea::restyle() {
    const QString css = thinScrollBarStyle(KvTokens::of(this));
    verticalScrollBar()->setStyleSheet(css);
    horizontalScrollBar()->setStyleSheet(css);
}

QSize KvScrollArea::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    QSize s = widget()->sizeHint();
    // Adds the 8px of the bar's style while it is showing: content 40 high asks for 48. Both
    // numbers must change together.
    if (orientation_ == Qt::Horizontal) s.setHeight(s.height() + (horizontalScrollBar()->isVisible() ? 8 : 0));
    return s;
}

QSize KvScrollArea::minimumSizeHint() const {
    if (!widget()) return QScrollArea::minimumSizeHint();
    // Zero along the scrolling axis lets a layout squeeze the area and scroll the rest; across it,
    // the content's own size is kept.
    return orientation_ == Qt::Vertical ? QSize(widget()->minimumSizeHint().width(), 0) : QSize(0, widget()->sizeHint().height());
}

bool KvScrollArea::hasHeightForWidth() const { return orientation_ == Qt::Vertical && widget() && widget()->hasHeightForWidth(); }

// -1 is Qt's answer for a height that does not depend on the width.
int KvScrollArea::heightForWidth(int w) const { return widget() ? widget()->heightForWidth(w) : -1; }

bool KvScrollArea::event(QEvent* e) {
    if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange) restyle();
    return QScrollArea::event(e);
}

bool KvScrollArea::eventFilter(QObject* watched, QEvent* e) {
    // Without this, the parent layout would keep the old hints when the content grows or shrinks.
    if (watched == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
    // The base class must still see the event, as it adjusts the scroll range when the content is
    // resized.
    return QScrollArea::eventFilter(watched, e);
}

} // namespace kv
