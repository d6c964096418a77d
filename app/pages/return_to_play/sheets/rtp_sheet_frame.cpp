/*
 * Supplies the shell shared by the sheets, with its text field and small styled parts. A derived
 * sheet calls setHeader, setBanner if needed, then setConfirmButton, because each appends to one
 * column and the last adds the scrolling body and footer. A tap reaches confirmPressed, which
 * calls submit; that marks the sheet busy and spawns run, which awaits the callback and then
 * closes the sheet or reports the error and frees the button. submitting_ blocks a second call
 * meanwhile.
 */
#include "app/pages/return_to_play/sheets/rtp_sheet_frame.h"

#include "app/components/kv_chip_row.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_input_box.h"
#include "app/components/kv_label.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

constexpr int kRtpSheetPad = 20;

// Paints a 40 by 4 bar centred in a 20 px strip: at width 500 it starts at x = 230. It adds no
// mouse handling of its own.
class RtpDragHandle : public KvWidget {
public:
    explicit RtpDragHandle(QWidget* parent) : KvWidget(parent) { setFixedHeight(20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF((width() - 40) / 2.0, 8, 40, 4), 2, tokens().lineStrong);
    }
};

// Shared by the size hint and the painter, so the measured text and the drawn text cannot drift
// apart.
TextStyle rtpPlusChipStyle() { return KvTheme::sans(13, 500); }

// A pill with a plus in its colour before the text.
KvTileButton* rtpPlusChip(const QString& text, KvColor plus, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setAccessibleName(text);
    b->setFocusPolicy(Qt::StrongFocus);
    // The width is padding 12, icon 14, gap 6, the text, and padding 12: a text of 80 px gives
    // 124. Rounding up keeps a fractional width from clipping the text, and the text scale is read
    // at each call so the chip grows with it.
    b->setSizeHint([text](const KvTileButton& b) {
        const QSizeF t = KvText::measure(rtpPlusChipStyle(), text, KvText::kUnbounded, {.textScale = b.textScale()});
        return QSize(int(std::ceil(12 + 14 + 6 + t.width() + 12)), int(std::ceil(t.height() + 14)));
    });
    b->setPainter([text, plus](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // The half-pixel inset puts a thin outline on pixel centres and keeps it from being cut at
        // the widget's edge.
        const QRectF r = QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor fill = mixColor(t.background, t.surface, b.hovered() ? 1.0 : 0.5);
        KvPaint::box(p, r, r.height() / 2, fill, t.lineStrong);
        if (b.keyboardFocused()) KvPaint::focusRing(p, r, r.height() / 2, t.accent);
        paintKvIcon(p, QRectF(12, (b.height() - 14) / 2.0, 14, 14), KvIcon::material(RtpIcons::add), 14, t.color(plus));
        TextStyle s = rtpPlusChipStyle();
        // The ink is matched to the fill just computed, because hovering changes that fill.
        s.color = t.readable(t.ink, fill);
        const QSizeF size = KvText::measure(s, text, KvText::kUnbounded, {.textScale = b.textScale()});
        // The text starts at 32, which is the 12 + 14 + 6 of the size hint; a change to one needs
        // the same change in the other.
        KvText::draw(p, QRectF(32, (b.height() - size.height()) / 2, size.width() + 1, size.height()), s, text, {.textScale = b.textScale()});
    });
    return b;
}

} // namespace

// ---- RtpTextField

RtpTextField::RtpTextField(Options options, QWidget* parent)
    : KvWidget(parent), options_(std::move(options)), box_(new KvInputBox(this)),
      messageLabel_(new KvLabel(QString(), KvFieldStyle::message(), KvColor::red, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KvFormBuilder column(this, {}, 4);
    column.add(box_);
    auto* under = new QHBoxLayout();
    under->setSpacing(8);
    messageLabel_->setMaxLines(0);
    messageLabel_->setReadableOn(KvColor::background);
    messageLabel_->hide();
    under->addWidget(messageLabel_, 1);
    // The counter exists only for a limited field, so later code tests the pointer before using
    // it.
    if (options_.maxLength) {
        counter_ = new KvLabel(QString(), KvFieldStyle::message(), KvColor::inkMuted, this);
        counter_->setReadableOn(KvColor::background);
        under->addStretch(messageLabel_->isHidden() ? 1 : 0);
        under->addWidget(counter_, 0, Qt::AlignRight | Qt::AlignTop);
    }
    column.add(under);

    KvFormBuilder row(KvFormBuilder::rowLayout(box_, QMargins(12, 10, 12, 10), 10));
    if (options_.icon) row.add(new RtpIcon(*options_.icon, 18, options_.iconColor, box_), 0, Qt::AlignTop);
    const QFont font = KvFieldStyle::input().font();
    const int lineH = KvFieldStyle::lineHeightPx(KvFieldStyle::input());
    // A maxLines of 1 or less gives a QLineEdit, anything above it a QPlainTextEdit. The accessors
    // tell the two apart by whether line_ is set.
    if (options_.maxLines <= 1) {
        line_ = new QLineEdit(box_);
        line_->setFrame(false);
        line_->setFont(font);
        line_->setTextMargins(0, 0, 0, 0);
        line_->setFixedHeight(lineH);
        line_->setPlaceholderText(options_.hint);
        if (options_.maxLength) line_->setMaxLength(*options_.maxLength);
        // The pattern accepts empty text too, so the field can be cleared. digitsOnly has no
        // effect on a multi-line field.
        if (options_.digitsOnly) line_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line_));
        connect(line_, &QLineEdit::textChanged, this, &RtpTextField::edited);
        line_->installEventFilter(this);
        row.add(line_, 1);
    } else {
        multi_ = new QPlainTextEdit(box_);
        multi_->setFrameShape(QFrame::NoFrame);
        multi_->setFont(font);
        multi_->document()->setDocumentMargin(0);
        multi_->setPlaceholderText(options_.hint);
        // Otherwise Tab would insert a tab character and the keyboard could not leave the field.
        multi_->setTabChangesFocus(true);
        multi_->setMinimumHeight(lineH * std::max(1, options_.minLines) + 2);
        multi_->setMaximumHeight(lineH * std::max(options_.minLines, options_.maxLines) + 2);
        multi_->setFixedHeight(lineH * std::max(1, options_.minLines) + 2);
        multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        connect(multi_, &QPlainTextEdit::textChanged, this, &RtpTextField::edited);
        multi_->installEventFilter(this);
        row.add(multi_, 1);
    }
    if (options_.suffix) {
        auto* suffix = new KvLabel(*options_.suffix, KvFieldStyle::caption(), KvColor::inkMuted, box_);
        suffix->setReadableOn(KvColor::background);
        row.add(suffix, 0, Qt::AlignVCenter);
    }
    // Giving focus to the field as a whole puts the cursor in its editor.
    setFocusProxy(editor());
    if (counter_) counter_->setText(counterText());
    // Styles the editor for the first time, so it has to follow the creation of the editor and the
    // box.
    themeChanged();
}

// The casts give both branches one type, as the two editor classes do not convert to each other.
QWidget* RtpTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_); }

QString RtpTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

// The editor's own textChanged signal leads to edited, so counter, height and changed follow a
// text set by code as they follow typing.
void RtpTextField::setText(const QString& text) {
    if (line_) line_->setText(text);
    else {
        multi_->setPlainText(text);
        // setPlainText resets the cursor to the start; moving it to the end lets the user type on.
        multi_->moveCursor(QTextCursor::End);
    }
}

void RtpTextField::appendLine(const QString& line) {
    const QString current = text();
    // The newline goes in only between texts: empty plus "b" gives "b", while "a" plus "b" gives
    // two lines. If the text already ends in a newline, a blank line appears between them. In a
    // limited multi-line field, edited cuts the excess from the end, which is the new line.
    setText(current.isEmpty() ? line : current + QLatin1Char('\n') + line);
    if (line_) line_->setCursorPosition(int(line_->text().size()));
    else multi_->moveCursor(QTextCursor::End);
}

int RtpTextField::cursorPosition() const { return line_ ? line_->cursorPosition() : multi_->textCursor().position(); }

// Counts UTF-16 units, the same unit the limit is applied in, so an emoji outside the basic plane
// counts as two.
QString RtpTextField::counterText() const {
    return options_.maxLength ? QStringLiteral("%1/%2").arg(text().size()).arg(*options_.maxLength) : QString();
}

// nullopt clears the error. An empty string still counts as a message and keeps the box in its
// error state.
void RtpTextField::setMessage(std::optional<QString> message) {
    message_ = std::move(message);
    messageLabel_->setText(message_.value_or(QString()));
    messageLabel_->setVisible(message_.has_value());
    box_->setError(message_.has_value());
    updateGeometry();
}

void RtpTextField::edited() {
    // Cutting the text below triggers this slot again. The nested call returns here, so changed is
    // emitted once, with the shortened text.
    if (syncing_) return;
    // QPlainTextEdit has no length limit of its own, whereas the single-line editor was given one
    // at construction.
    if (multi_) {
        // A paste past the limit is cut to it.
        const QString t = multi_->toPlainText();
        if (options_.maxLength && t.size() > *options_.maxLength) {
            syncing_ = true;
            multi_->setPlainText(t.left(*options_.maxLength));
            multi_->moveCursor(QTextCursor::End);
            syncing_ = false;
        }
        // The field grows with its text from its least to its most lines.
        const int lineH = KvFieldStyle::lineHeightPx(KvFieldStyle::input());
        // For a QPlainTextEdit the document height is in lines, wrapped ones included, not in
        // pixels, so it can be clamped against line counts directly. With minLines 3 and maxLines
        // 5, one line gives 3, four give 4 and nine give 5; beyond that the editor scrolls.
        const int lines = std::clamp(int(multi_->document()->size().height()), std::max(1, options_.minLines),
                                     std::max(options_.minLines, options_.maxLines));
        multi_->setFixedHeight(lineH * lines + 2);
    }
    if (counter_) counter_->setText(counterText());
    emit changed(text());
}

void RtpTextField::themeChanged() {
    const KvTokens& t = tokens();
    KvFieldStyle::styleEditor(editor(), t, t.ink, box_->fillColor());
}

// The visible frame is a separate widget from the editor, so focus changes are passed on to it.
// The event is not consumed.
bool RtpTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        box_->setFocused(event->type() == QEvent::FocusIn);
    return KvWidget::eventFilter(watched, event);
}

// ---- RtpSheetFrame

RtpSheetFrame::RtpSheetFrame(double heightFactor, QWidget* parent) : KvWidget(parent), factor_(heightFactor) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    // Just the handle joins the column here. The scroll area and footer are built below but stay
    // out until setConfirmButton, so header and banner can go in above them.
    column_->addWidget(new RtpDragHandle(this));
    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(kRtpSheetPad, 16, kRtpSheetPad, 20);
    bodyLayout_->setSpacing(10);
    scroll_ = new KvScrollArea(body_, Qt::Vertical, this);
    // Keeps the scroll area from being a focus stop; focusNextPrevChild scrolls to the focused
    // widget instead.
    scroll_->setFocusPolicy(Qt::NoFocus);
    footer_ = new QWidget(this);
    // Gives the footer the layout that setConfirmButton later adds the button to.
    KvFormBuilder f(footer_, QMargins(kRtpSheetPad, 12, kRtpSheetPad, 20), -1);
}

RtpSheetFrame::~RtpSheetFrame() = default;

void RtpSheetFrame::setHeader(QWidget* header) {
    auto* wrap = new QWidget(this);
    KvFormBuilder v(wrap, QMargins(kRtpSheetPad, 4, kRtpSheetPad, 14), -1);
    v.add(header);
    column_->addWidget(wrap);
    column_->addWidget(new KvDivider(this));
}

// Sits outside the scroll area, so it does not scroll away. Call it after setHeader and before
// setConfirmButton, since call order is screen order.
void RtpSheetFrame::setBanner(QWidget* banner) {
    auto* wrap = new QWidget(this);
    KvFormBuilder v(wrap, QMargins(kRtpSheetPad, 14, kRtpSheetPad, 0), -1);
    v.add(banner);
    column_->addWidget(wrap);
}

void RtpSheetFrame::setConfirmButton(RtpActionButton* button, const QString& busyLabel) {
    // The stretch of 1 gives the body the free height and holds the footer at the bottom. Call
    // this once, last among the setters that fill the column.
    column_->addWidget(scroll_, 1);
    confirm_ = button;
    busyLabel_ = busyLabel;
    button->setParent(footer_);
    footer_->layout()->addWidget(button);
    column_->addWidget(footer_);
    connect(button, &KvButtonBase::tapped, this, [this] {
        if (!submitting_) confirmPressed();
    });
    // Asks the virtual canConfirm, so the derived constructor must have set whatever its override
    // reads.
    refreshButton();
}

// The chain is kept as a function and evaluated on each Tab press, so it can reflect the widgets
// of that moment.
void RtpSheetFrame::setFocusOrder(QWidget* first, std::function<QList<QWidget*>()> chain) {
    first_ = first;
    chain_ = std::move(chain);
}

// The button does not follow canConfirm by itself; its state changes when this runs. Before a
// button is set the call does nothing.
void RtpSheetFrame::refreshButton() {
    if (confirm_) confirm_->setActive(canConfirm() && !submitting_);
}

void RtpSheetFrame::setSubmitting(bool on) {
    submitting_ = on;
    // Needs the confirm button, so no submission may start before setConfirmButton.
    confirm_->setBusy(on, busyLabel_);
    refreshButton();
}

void RtpSheetFrame::submit(std::function<QCoro::Task<void>()> call) {
    // Repeats the button's conditions, because confirmPressed can be reached without a tap on an
    // active button.
    if (submitting_ || !canConfirm()) return;
    // Set before spawning: the task may finish at once, and a failure must find the busy state
    // already on in order to clear it.
    setSubmitting(true);
    spawn(run(QPointer<RtpSheetFrame>(this), std::move(call)), "RtpSheetFrame.submit");
}

// Works through self, not this, since the sheet can be destroyed during the await. Parameters
// taken by value live in the coroutine's frame, which keeps the callback's captures alive until
// the end.
QCoro::Task<void> RtpSheetFrame::run(QPointer<RtpSheetFrame> self, std::function<QCoro::Task<void>()> call) {
    std::exception_ptr failure;
    try {
        // Making the call inside the try catches an exception thrown before the task exists as
        // well as one thrown while it is awaited.
        QCoro::Task<void> task = call();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the sheet is gone or closed, the outcome is ignored, good or bad: there is nothing left
    // to close and no place for a message.
    if (!self || !self->isStillShown()) co_return;
    if (failure) {
        self->setSubmitting(false);
        StandardSnackbarVariants::error(self, friendlyMessage(failure));
        co_return;
    }
    // submitting_ stays on after success, so the button cannot start a second call while the sheet
    // closes.
    closeRouteOf(self.data());
}

// Within an overlay the route decides, so a closed route counts as gone even if the widget is
// still visible. Visibility matters only without a route.
bool RtpSheetFrame::isStillShown() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

// In a sheet route the height is a share of the route's and ignores w: a factor of 0.75 on a route
// 800 high gives 600. Elsewhere the content decides.
int RtpSheetFrame::heightForWidth(int w) const {
    const OverlayRoute* route = OverlayRoute::of(this);
    if (route && route->style().kind == RouteStyle::Kind::sheet) return int(factor_ * route->height());
    return layout()->totalHeightForWidth(w);
}

QSize RtpSheetFrame::sizeHint() const { return QSize(500, heightForWidth(500)); }

// The awaited bool is dropped, because a sheet delivers its result through its own callback.
QCoro::Task<void> RtpSheetFrame::present(const QWidget* context, std::function<QWidget*()> build) {
    WidgetBuilder builder = std::move(build);
    auto shown = AdaptiveSheet::show<bool>(context, std::move(builder));
    co_await std::move(shown);
}

void RtpSheetFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OverlayRoute* route = OverlayRoute::of(this);
    // Without a route the sheet look and a radius of 16 apply.
    const double radius = route ? route->style().radius : 16;
    const bool sheet = !route || route->style().kind == RouteStyle::Kind::sheet;
    p.fillPath(KvPaint::roundedPath(QRectF(rect()), radius, sheet ? 0 : radius), tokens().background);
}

void RtpSheetFrame::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Focus is placed on the first show only, so a later show event does not pull it away from
    // where the user left it.
    if (focusedOnce_) return;
    focusedOnce_ = true;
    // Queued so that focus is set after the show event has been handled. By then the sheet or its
    // first widget may be gone or hidden, hence the checks.
    QMetaObject::invokeMethod(this, [self = QPointer<RtpSheetFrame>(this)] {
        if (self && self->first_ && self->first_->isVisible()) self->first_->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

bool RtpSheetFrame::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    if (chain_)
        for (QWidget* w : chain_())
            if (w && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    // The confirm button comes last, and only while enabled; derived sheets leave it out of their
    // chain.
    if (confirm_ && confirm_->isEnabled()) chain << confirm_;
    if (chain.isEmpty()) return KvWidget::focusNextPrevChild(next);
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype n = chain.size();
    // Wraps at both ends. With three stops, forward from 2 gives 3 % 3 = 0 and back from 0 gives 2
    // % 3 = 2. If focus is outside the chain, Tab enters at the first stop and Shift+Tab at the
    // last.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The footer button lies outside the body and needs no scrolling; the 16 leaves some space
    // above or below the focused widget.
    if (body_->isAncestorOf(chain[to])) scroll_->ensureWidgetVisible(chain[to], 0, 16);
    return true;
}

// ---- RtpSheetParts

namespace RtpSheetParts {

KvLabel* title(const QString& text, QWidget* parent, KvColor color) {
    auto* l = KvLabel::wrapping(text, KvTheme::sans(20, 700, {}, 1.25), color, parent);
    l->setReadableOn(KvColor::background);
    return l;
}

QWidget* caption(const QString& label, const QString& help, QWidget* parent) {
    auto* w = new QWidget(parent);
    KvFormBuilder v(w, QMargins(0, 6, 0, 0), 2);
    v.add(new KvLabel(label, KvTheme::sans(15, 600, {}, 1.3), KvColor::ink, w));
    auto* h = KvLabel::wrapping(help, KvTheme::sans(13, 400, {}, 1.35), KvColor::inkMuted, w);
    h->setReadableOn(KvColor::background);
    v.add(h);
    return w;
}

KvLabel* smallLabel(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, KvTheme::sans(12, 600, {}, 1.3), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::background);
    return l;
}

RtpTintBox* toneChip(char32_t icon, const QString& text, KvColor tone, QWidget* parent) {
    auto* chip = new RtpTintBox(tone, KvColor::background, parent);
    chip->setBorder(true);
    chip->setRadius(16);
    // Keeps the chip no wider than its content, so it does not stretch across the header.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    KvFormBuilder row(KvFormBuilder::rowLayout(chip, QMargins(12, 6, 14, 6), 6));
    row.add(new RtpIcon(icon, 16, tone, chip));
    auto* l = new KvLabel(text, KvTheme::sans(13, 600, {}, 1.3), tone, chip);
    l->setObjectName(QStringLiteral("rtpToneChipText"));
    chip->keepReadable(l, tone);
    row.add(l);
    return chip;
}

RtpTintBox* infoBox(std::optional<KvColor> tone, char32_t icon, const QString& titleText, QWidget* parent) {
    auto* box = new RtpTintBox(tone, tone ? KvColor::background : KvColor::surface, parent);
    box->setBorder(true);
    // iconRow and labelValueRow append to this box through its layout as a QVBoxLayout, so it has
    // to stay vertical.
    KvFormBuilder v(box, QMargins(14, 12, 14, 12), 8);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(new RtpIcon(icon, 18, tone.value_or(KvColor::accent), box));
    auto* t = new KvLabel(titleText, KvTheme::sans(14, 700, {}, 1.3), KvColor::ink, box);
    box->keepReadable(t, KvColor::ink);
    head->addWidget(t, 1);
    v.add(head);
    return box;
}

QWidget* iconRow(char32_t icon, const QString& text, KvColor tone, RtpTintBox* box, bool textInTone) {
    auto* w = new QWidget(box);
    KvFormBuilder row(KvFormBuilder::rowLayout(w, {}, 8));
    row.add(new RtpIcon(icon, 16, tone, w), 0, Qt::AlignTop);
    auto* l = KvLabel::wrapping(text, KvTheme::sans(13, 400, {}, 1.35), textInTone ? tone : KvColor::ink, w);
    box->keepReadable(l, textInTone ? tone : KvColor::ink);
    row.add(l, 1);
    // The cast is unchecked, so the box must have a vertical layout, as infoBox gives it. A banner
    // or tone chip lays its content out in a row and does not qualify.
    static_cast<QVBoxLayout*>(box->layout())->addWidget(w);
    return w;
}

RtpTintBox* banner(char32_t icon, const QString& text, KvColor tone, QWidget* parent) {
    auto* box = new RtpTintBox(tone, KvColor::background, parent);
    box->setBorder(true);
    KvFormBuilder row(KvFormBuilder::rowLayout(box, QMargins(14, 10, 14, 10), 10));
    // Top alignment keeps the icon beside the first line when the text wraps.
    row.add(new RtpIcon(icon, 18, tone, box), 0, Qt::AlignTop);
    auto* l = KvLabel::wrapping(text, KvTheme::sans(13, 500, {}, 1.35), tone, box);
    box->keepReadable(l, tone);
    row.add(l, 1);
    return box;
}

// Exposes the file-local builder under the base button type, so callers do not depend on
// KvTileButton.
KvButtonBase* plusChip(const QString& text, KvColor plusColor, QWidget* parent) { return rtpPlusChip(text, plusColor, parent); }

RtpTintBox* stageChip(const QString& label, const QString& stageName, KvColor tone, QWidget* parent) {
    auto* chip = new RtpTintBox(tone, KvColor::background, parent);
    chip->setBorder(true);
    // Lets the two chips of stageMove, added with equal stretch, share the width and grow in
    // height when a stage name wraps.
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    KvFormBuilder v(chip, QMargins(10, 8, 10, 8), 2);
    auto* l = new KvLabel(label, KvTheme::sans(11, 700, {}, 1.3), tone, chip);
    l->setAlignment(Qt::AlignCenter);
    chip->keepReadable(l, tone);
    v.add(l);
    auto* n = KvLabel::wrapping(stageName, KvTheme::sans(14, 600, {}, 1.3), KvColor::ink, chip);
    n->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    n->setObjectName(QStringLiteral("rtpStageChipName"));
    chip->keepReadable(n, KvColor::ink);
    v.add(n);
    return chip;
}

QWidget* stageMove(RtpTintBox* from, char32_t arrow, KvColor arrowTone, RtpTintBox* to, QWidget* parent) {
    auto* w = new QWidget(parent);
    KvFormBuilder row(KvFormBuilder::rowLayout(w, {}, 10));
    // The chips arrive with another parent; the row takes them over so they live and move with it.
    from->setParent(w);
    to->setParent(w);
    row.add(from, 1);
    row.add(new RtpIcon(arrow, 22, arrowTone, w), 0, Qt::AlignVCenter);
    row.add(to, 1);
    return w;
}

QWidget* labelValueRow(const QString& label, const QString& value, RtpTintBox* box, std::optional<char32_t> icon) {
    auto* w = new QWidget(box);
    KvFormBuilder row(KvFormBuilder::rowLayout(w, {}, 8));
    if (icon) row.add(new RtpIcon(*icon, 16, KvColor::inkMuted, w), 0, Qt::AlignTop);
    auto* l = new KvLabel(label + QLatin1Char(':'), KvTheme::sans(13, 400, {}, 1.35), KvColor::inkMuted, w);
    // A fixed label width lines the values up: without an icon they start at 96 + 8 = 104 px.
    l->setFixedWidth(icon ? 84 : 96);
    box->keepReadable(l, KvColor::inkMuted);
    row.add(l, 0, Qt::AlignTop);
    auto* v = KvLabel::wrapping(value, KvTheme::sans(13, 500, {}, 1.35), KvColor::ink, w);
    v->setObjectName(QStringLiteral("rtpInfoValue"));
    box->keepReadable(v, KvColor::ink);
    row.add(v, 1);
    // Appends below the rows already present, under the same condition as iconRow: the box's
    // layout must be a QVBoxLayout.
    static_cast<QVBoxLayout*>(box->layout())->addWidget(w);
    return w;
}

QWidget* wrap(const QList<QWidget*>& chips, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* flow = new KvFlowLayout(w, 8, 8);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    // The container takes over each chip and lays them out in list order. An empty list gives an
    // empty container.
    for (QWidget* c : chips) {
        c->setParent(w);
        flow->addWidget(c);
    }
    return w;
}

} // namespace RtpSheetParts

} // namespace kv
