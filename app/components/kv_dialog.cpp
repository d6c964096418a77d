/*
 * Builds a titled panel with a scrolling body and optional footer buttons, shown as a centred
 * dialog or a bottom sheet. The constructor lays out the parts from the options, makeRoute() then
 * wraps the finished panel in an overlay route, and paintBody() draws its background. Button taps
 * leave as signals; answerWithButtons() turns them into a route result of true or false. The sheet
 * option must agree in all of these, since margins, route and outline depend on it.
 */
#include "app/components/kv_dialog.h"

#include "app/components/kv_close_button.h"
#include "app/components/kv_button.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kv {

namespace {

// The sheet's drag handle: a 36 × 4 bar in lineStrong, 10 below the top and 4 above the title.
class DragHandle : public KvWidget {
public:
    // The height of 18 is the 10 above the bar, its own 4 and the 4 below.
    explicit DragHandle(QWidget* parent = nullptr) : KvWidget(parent) { setFixedHeight(18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokens().lineStrong);
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 10, 36, 4), 2, 2);
    }
};

} // namespace

KvDialog::KvDialog(const QString& title, QWidget* child, Options options, QWidget* parent)
    : KvWidget(parent), title_(title), options_(std::move(options)), close_(new KvCloseButton(KvCloseButton::Look::dialog, this)) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    // The margin of 1 keeps the content off the outline that paintBody() draws: on four sides for
    // a dialog, on the top alone for a sheet.
    column->setContentsMargins(options_.sheet ? 0 : 1, options_.sheet ? 1 : 1, options_.sheet ? 0 : 1, options_.sheet ? 0 : 1);
    column->setSpacing(0);
    if (options_.sheet) column->addWidget(new DragHandle(this));

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(20, 14, 8, 14);
    strip->setSpacing(0);
    auto* titleLabel = titleLabel_ = new KvLabel(shownTitle(), KvTheme::sans(13, 800, {}, 1.0, 1.82), KvColor::ink, this);
    titleLabel->setEllipsis(true);
    strip->addWidget(titleLabel, 1, Qt::AlignVCenter);
    strip->addWidget(close_, 0, Qt::AlignVCenter);
    // The close button is 36 high; the strip keeps its padding around the title line.
    strip->setContentsMargins(20, 14 - 12, 8, 14 - 12);
    column->addLayout(strip);
    column->addWidget(new KvDivider(this));

    auto* area = new KvScrollArea(child, Qt::Vertical, this);
    // Only the child scrolls. The stretch gives it the spare height, so the title and footer stay
    // in place.
    column->addWidget(area, 1);

    if (options_.primary || options_.secondary) {
        column->addWidget(new KvDivider(this));
        auto* footer = new QHBoxLayout;
        footer->setContentsMargins(20, 14, 20, 14);
        footer->setSpacing(0);
        footer->addStretch(1);
        if (options_.secondary) {
            secondaryButton_ = KvButton::dialogFooter(*options_.secondary, false, this);
            connect(secondaryButton_, &KvButtonBase::tapped, this, &KvDialog::secondaryPressed);
            footer->addWidget(secondaryButton_);
            // The gap is added only between two buttons, so a lone button sits against the same
            // right padding.
            if (options_.primary) footer->addSpacing(10);
        }
        if (options_.primary) {
            primaryButton_ = KvButton::dialogFooter(*options_.primary, true, this);
            connect(primaryButton_, &KvButtonBase::tapped, this, &KvDialog::primaryPressed);
            footer->addWidget(primaryButton_);
        }
        column->addLayout(footer);
    }
    // Comes last because it passes the initial state to the buttons, which must exist by then.
    setBusy(options_.busy);
}

// Pads content for use as the dialog's child. The wrapper has no parent yet, so the caller must
// hand it on. The stretch keeps short content at the top of a taller area.
QWidget* KvDialog::body(QWidget* content) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(20, 18, 20, 18);
    l->setSpacing(0);
    l->addWidget(content);
    l->addStretch(1);
    return w;
}

void KvDialog::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    titleLabel_->setText(shownTitle());
}

void KvDialog::setWidth(double width) {
    options_.width = width;
    // A dialog already in a route is resized at once; otherwise the stored width waits for
    // makeRoute().
    if (OverlayRoute* route = OverlayRoute::of(this)) route->setFixedWidth(width);
}

// Call this once per dialog, as each call adds another pair of connections and would close the
// route again.
void KvDialog::answerWithButtons() {
    connect(this, &KvDialog::primaryPressed, this, [this] { closeRouteOf(this, true); });
    connect(this, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(this, false); });
}

void KvDialog::setBusy(bool busy) {
    options_.busy = busy;
    if (primaryButton_) primaryButton_->setBusy(busy);
    if (secondaryButton_) secondaryButton_->setBusy(busy);
}

// Gives the height limits of a sheet, at most 0.9 of the window. For a window of 1000 and a
// keyboard of 300, full height gives 600 to 900 and otherwise 0 to 900. A keyboard taller than the
// sheet gives a minimum of 0, and the minimum never exceeds the maximum.
KvDialog::SheetBounds KvDialog::sheetBounds(double windowHeight, double keyboardHeight, bool fullHeight) {
    const double max = 0.9 * windowHeight;
    const double min = fullHeight ? std::max(0.0, 0.9 * windowHeight - keyboardHeight) : 0.0;
    return {std::min(min, max), max};
}

OverlayRoute* KvDialog::makeRoute(const QWidget* context) {
    RouteStyle s;
    if (options_.sheet) {
        s.kind = RouteStyle::Kind::sheet;
        s.maxHeightFactor = 0.9;
        s.minHeightFactor = options_.fullHeight ? 0.9 : 0;
        s.dragDismissible = true;
        s.enterMs = 250;
    } else {
        s.kind = RouteStyle::Kind::dialog;
        s.insets = QMargins(40, 32, 40, 32);
        s.fixedWidth = options_.width;
    }
    (void)context;
    // The route is built around this dialog with the options as they are now; the caller receives
    // the new route.
    return new OverlayRoute(this, s);
}

void KvDialog::paintBody(QPainter& p, const KvTokens& t) {
    if (options_.sheet) {
        const QPainterPath path = KvPaint::roundedPath(rect(), 8, 0);
        p.fillPath(path, t.surface);
        p.save();
        // Limits the outline to the top edge and its corners of radius 8. The path also runs past
        // the bottom, and restore() lifts the clip for later drawing with the same painter.
        p.setClipRect(QRectF(0, 0, width(), 9));
        p.strokePath(KvPaint::roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 8), 8, 0), QPen(t.lineStrong, 1));
        p.restore();
        return;
    }
    KvPaint::box(p, rect(), 8, t.surface, t.lineStrong);
}

} // namespace kv
