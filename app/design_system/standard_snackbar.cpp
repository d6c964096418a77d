/*
 * Shows short messages as a floating bar at the bottom of a window. StandardSnackbar::show
 * announces the text, finds the messenger of the context's window and hands it a new bar, made as
 * a child of that window. The messenger puts the bar on screen or, while the present one is held,
 * keeps it waiting. A timeout, a long sideways drag, a click on the action and a replacement all
 * end a bar through dismiss, which deletes it later; the messenger's QPointers then turn null.
 */
#include "app/design_system/standard_snackbar.h"

#include "app/design_system/accessibility_announcer.h"
#include "app/design_system/adaptive_window.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace kv {

namespace {
// placement and paintEvent share these, so the text is drawn in the width it was measured for: 480
// - 2 * 16 - 24 - 16 = 408 without an action.
constexpr double kPadH = 16, kPadV = 14, kIcon = 24, kGap = 16;
}

KvSnackBar::KvSnackBar(const QString& message, SnackbarType type, std::chrono::milliseconds duration, QWidget* window)
    : KvWidget(window), message_(message), type_(type), duration_(duration), timer_(new QTimer(this)),
      enter_(new KvTween(this, 250)) {
    setAccessibleName(message);
    setAccessibleDescription(iconLabel(type));
    timer_->setSingleShot(true);
    timer_->setInterval(int(duration.count()));
    connect(timer_, &QTimer::timeout, this, &KvSnackBar::dismiss);
    // The bar is placed by hand, not by a layout, so it has to watch the window for resizes.
    window->installEventFilter(this);
}

KvColor KvSnackBar::colorRole(SnackbarType type) {
    switch (type) {
    case SnackbarType::success: return KvColor::green;
    case SnackbarType::error: return KvColor::red;
    case SnackbarType::warning: return KvColor::amber;
    case SnackbarType::info: break;
    }
    // Information in blue: the accent is red-like and would read as an error.
    return KvColor::blue;
}

KvIcon KvSnackBar::icon(SnackbarType type) {
    switch (type) {
    case SnackbarType::success: return KvIcon::material(MaterialIcons::checkCircle);
    case SnackbarType::error: return KvIcon::material(MaterialIcons::error);
    case SnackbarType::warning: return KvIcon::material(MaterialIcons::warning);
    case SnackbarType::info: break;
    }
    return KvIcon::material(MaterialIcons::info);
}

QString KvSnackBar::iconLabel(SnackbarType type) {
    switch (type) {
    case SnackbarType::success: return QStringLiteral("Success");
    case SnackbarType::error: return QStringLiteral("Error");
    case SnackbarType::warning: return QStringLiteral("Warning");
    case SnackbarType::info: break;
    }
    return QStringLiteral("Information");
}

// A 400 x 800 window that is not tablet-sized gives a width of 368 at x 16. Text no higher than
// the icon gives a height of 24 + 28 = 52, and so a top of 800 - 16 - 52 = 732.
QRect KvSnackBar::placement() const {
    const QWidget* window = parentWidget();
    const double W = window->width(), H = window->height();
    const bool tablet = isTabletWindow(window);
    const double w = tablet ? std::min(480.0, W) : std::max(0.0, W - 32);
    const TextStyle& body = AppTypography::body(window);
    const double textW = std::max(10.0, w - 2 * kPadH - kIcon - kGap - actionWidth());
    const QSizeF text = KvText::measure(body, message_, textW, {.maxLines = 0, .textScale = textScale()});
    const double h = std::max(kIcon, text.height()) + 2 * kPadV;
    const double x = tablet ? (W - w) / 2 : 16;
    const double bottom = tablet ? 10 : 16;
    return QRectF(x, H - bottom - h, w, h).toRect();
}

void KvSnackBar::relayout() {
    QRect r = placement();
    // The drag is added to a fresh placement, so repeated moves do not add up.
    r.translate(int(dragX_), 0);
    setGeometry(r);
}

void KvSnackBar::dismiss() {
    // Reached by a bar that was not shown yet and by a second call: it is deleted without a
    // signal.
    if (!isVisible() && !timer_->isActive()) {
        deleteLater();
        return;
    }
    // Stop and hide come before the signal: showWaiting may run inside the emit and reach this bar
    // again through the messenger's show. Hidden, it reports no time held, and the nested dismiss
    // takes the branch above instead of emitting twice.
    timer_->stop();
    hide();
    emit dismissed();
    deleteLater();
}

void KvSnackBar::setAction(const QString& label, std::function<void()> onPressed) {
    actionLabel_ = label;
    onAction_ = std::move(onPressed);
    update();
}

namespace {
TextStyle snackBarActionStyle(const QWidget* window, const QColor& color) {
    return AppTypography::bodyBold(window).copyWith({.color = color});
}
} // namespace

// Includes the gap before the label and is 0 without one, so callers can subtract it
// unconditionally.
double KvSnackBar::actionWidth() const {
    if (actionLabel_.isEmpty()) return 0;
    const QSizeF text = KvText::measure(snackBarActionStyle(parentWidget(), Qt::white), actionLabel_, 400,
                                        {.maxLines = 1, .textScale = textScale()});
    return text.width() + kGap;
}

QRect KvSnackBar::actionRect() const {
    // An empty rectangle contains no point, so no click can hit a missing action.
    if (actionLabel_.isEmpty()) return {};
    const double w = actionWidth() - kGap;
    return QRectF(width() - kPadH - w, 0, w, height()).toRect();
}

void KvSnackBar::start() {
    // A persistent bar gets no timer, so setPersistent has to be called before this.
    if (!persistent_) timer_->start();
    shownAt_ = std::chrono::steady_clock::now();
    enter_->setOn(true);
}

double KvSnackBar::entrance() const { return enter_->value(); }

// With a minimum of 3000 ms and 1200 ms shown, 1800 ms remain. A bar not started or not visible
// holds nothing back.
std::chrono::milliseconds KvSnackBar::heldFor() const {
    if (!shownAt_ || !isVisible()) return std::chrono::milliseconds(0);
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *shownAt_);
    return shown < minimumShown_ ? minimumShown_ - shown : std::chrono::milliseconds(0);
}

void KvSnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dragging fades the bar: 100 of 400 pixels leaves 0.75 of the entrance's opacity. The max
    // with 1 avoids a division by zero.
    p.setOpacity(enter_->value() * std::max(0.0, 1.0 - std::abs(dragX_) / std::max(1, width())));
    const KvTokens& t = tokens();
    const QColor bar = t.color(colorRole(type_));
    const QColor content = t.onFill(bar);
    KvPaint::box(p, rect(), 6, bar, t.lineStrong);
    const QRectF iconBox(kPadH, (height() - kIcon) / 2, kIcon, kIcon);
    paintKvIcon(p, iconBox, icon(type_), kIcon, content);
    const TextStyle style = AppTypography::body(parentWidget()).copyWith({.color = content});
    const double x = kPadH + kIcon + kGap;
    KvText::draw(p, QRectF(x, kPadV, width() - x - kPadH - actionWidth(), height() - 2 * kPadV), style, message_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 0, .textScale = textScale()});
    if (!actionLabel_.isEmpty())
        KvText::draw(p, actionRect(), snackBarActionStyle(parentWidget(), content), actionLabel_,
                     {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .textScale = textScale()});
}

void KvSnackBar::mousePressEvent(QMouseEvent* e) {
    // Global coordinates, because relayout moves the bar under the pointer and local ones would
    // shift with it.
    dragStart_ = e->globalPosition().x();
    dragged_ = false;
}

void KvSnackBar::mouseMoveEvent(QMouseEvent* e) {
    if (!dragStart_) return;
    dragX_ = e->globalPosition().x() - *dragStart_;
    // Up to 4 pixels still count as a click. Once set, the flag stays for this press, even if the
    // pointer returns.
    if (std::abs(dragX_) > 4) dragged_ = true;
    relayout();
    update();
}

void KvSnackBar::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragStart_) return;
    dragStart_.reset();
    if (!dragged_ && onAction_ && actionRect().contains(e->position().toPoint())) {
        dragX_ = 0;
        // Dismissing first lets an action that shows another snackbar find this bar hidden, so the
        // new one need not wait. The copy keeps the callback independent of the bar's own member.
        auto action = onAction_;
        dismiss();
        action();
        return;
    }
    // A 400 pixel bar goes when dragged more than 120 either way; otherwise it springs back to its
    // place.
    if (std::abs(dragX_) > width() * 0.3) {
        dismiss();
        return;
    }
    dragX_ = 0;
    relayout();
    update();
}

bool KvSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
    return KvWidget::eventFilter(watched, event);
}

SnackbarMessenger::SnackbarMessenger(QWidget* window) : QObject(window), window_(window), waitTimer_(new QTimer(this)) {
    waitTimer_->setSingleShot(true);
    connect(waitTimer_, &QTimer::timeout, this, &SnackbarMessenger::showWaiting);
}

SnackbarMessenger* SnackbarMessenger::of(const QWidget* context) {
    static QHash<const QWidget*, SnackbarMessenger*> messengers;
    QWidget* window = const_cast<QWidget*>(context)->window();
    auto it = messengers.find(window);
    if (it != messengers.end()) return *it;
    auto* m = new SnackbarMessenger(window);
    messengers.insert(window, m);
    // Without this, a later window at the same address would be given a deleted messenger.
    connect(m, &QObject::destroyed, [window] { messengers.remove(window); });
    return m;
}

void SnackbarMessenger::hideCurrent() {
    if (current_) current_->dismiss();
    // Deletion is deferred, so the QPointer would not be null yet by itself.
    current_ = nullptr;
}

// Both the wait timer and the held bar's dismissed signal lead here; the one that comes second
// finds nothing waiting. Should the timer fire slightly early, show measures heldFor again and
// waits for the rest.
void SnackbarMessenger::showWaiting() {
    KvSnackBar* next = waiting_;
    waiting_ = nullptr;
    if (next) show(next);
}

void SnackbarMessenger::show(KvSnackBar* bar) {
    if (waiting_ && waiting_ != bar) waiting_->deleteLater();
    waiting_ = nullptr;
    if (current_ && current_ != bar) {
        if (const std::chrono::milliseconds held = current_->heldFor(); held.count() > 0) {
            // An explicit hide keeps the waiting bar from appearing along with its window, should
            // that be shown meanwhile.
            bar->hide();
            waiting_ = bar;
            waitTimer_->start(int(held.count()));
            // Several newer bars may arrive during one hold; the unique connection keeps them from
            // adding repeated calls.
            connect(current_, &KvSnackBar::dismissed, this, &SnackbarMessenger::showWaiting, Qt::UniqueConnection);
            return;
        }
    }
    waitTimer_->stop();
    hideCurrent();
    current_ = bar;
    // The geometry is set before the bar becomes visible, and start comes last so that the display
    // time and the minimum count from then.
    bar->setGeometry(bar->placement());
    bar->show();
    bar->raise();
    bar->start();
}

namespace StandardSnackbar {
void show(const QWidget* context, const QString& message, SnackbarType type, std::chrono::milliseconds duration) {
    switch (type) {
    case SnackbarType::success: AccessibilityAnnouncer::announceSuccess(message); break;
    case SnackbarType::error: AccessibilityAnnouncer::announceError(message); break;
    case SnackbarType::warning: AccessibilityAnnouncer::announceWarning(message); break;
    case SnackbarType::info: AccessibilityAnnouncer::announce(message); break;
    }
    // Without a context the message has still been announced; there is just no window for a bar.
    if (!context) return;
    SnackbarMessenger* messenger = SnackbarMessenger::of(context);
    messenger->show(new KvSnackBar(message, type, duration, context->window()));
}
} // namespace StandardSnackbar

namespace StandardSnackbarVariants {
void success(const QWidget* c, const QString& m) { StandardSnackbar::show(c, m, SnackbarType::success); }
void error(const QWidget* c, const QString& m) { StandardSnackbar::show(c, m, SnackbarType::error, std::chrono::seconds(6)); }
void warning(const QWidget* c, const QString& m) { StandardSnackbar::show(c, m, SnackbarType::warning, std::chrono::seconds(5)); }
} // namespace StandardSnackbarVariants

} // namespace kv
