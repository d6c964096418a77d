
/*
 * Measures and draws a text for layouts that may give it less room than it wants. Setters that can
 * affect the size go through refresh(), which renews the size policy and the geometry, while those
 * for colour and alignment only repaint. Sizing, painting and isCut() use the same style, text
 * scale and width cap; if one of them changed alone, the tooltip for cut text would no longer
 * match what is drawn.
 */
#include "app/components/kv_label.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

namespace kv {

KvLabel::KvLabel(const QString& text, const TextStyle& style, KvColor color, QWidget* parent)
    : KvWidget(parent), text_(text), style_(style), role_(color) {
    setAccessibleName(text);
    refresh();
}

KvLabel* KvLabel::wrapping(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setMaxLines(0);
    return l;
}

// A one-line label keeps the height of its hint. With any other line limit the height depends on
// the width, and the policy announces that to the layout.
void KvLabel::refresh() {
    if (maxLines_ == 1) setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    else {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    updateGeometry();
    update();
}

void KvLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    refresh();
}
void KvLabel::setStyle(const TextStyle& style) {
    style_ = style;
    refresh();
}
void KvLabel::setColorRole(KvColor color, double opacity) {
    role_ = color;
    opacity_ = opacity;
    // A fixed colour takes precedence in resolvedColor(), so it has to go for the role to show.
    fixed_.reset();
    update();
}
void KvLabel::setFixedColor(std::optional<QColor> color) {
    fixed_ = color;
    update();
}
void KvLabel::setMaxLines(int lines) {
    maxLines_ = lines;
    refresh();
}
void KvLabel::setEllipsis(bool on) {
    ellipsis_ = on;
    refresh();
}
void KvLabel::setAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}
void KvLabel::setMaxTextWidth(double w) {
    maxTextWidth_ = w;
    refresh();
}

void KvLabel::setReadableOn(std::optional<KvColor> fill) {
    readableOn_ = fill;
    update();
}

// A fixed colour is returned as it is, without the readability adjustment or the opacity. A role
// colour is first made readable on the fill and then faded.
QColor KvLabel::resolvedColor() const {
    if (fixed_) return *fixed_;
    const KvTokens& t = tokens();
    QColor c = t.color(role_);
    if (readableOn_) c = t.readable(c, t.color(*readableOn_));
    return opacity_ < 1 ? withOpacity(c, opacity_) : c;
}

QSize KvLabel::sizeHint() const {
    // A one-line text is measured at its full length and capped afterwards. A wrapping one is
    // measured at no more than 600, so a long paragraph asks for several lines instead of one very
    // wide one.
    const QSizeF s = KvText::measure(style_, text_, maxLines_ == 1 ? KvText::kUnbounded : std::min(maxTextWidth_, 600.0),
                                     {.maxLines = maxLines_, .textScale = textScale()});
    return QSize(int(std::ceil(std::min(s.width(), maxTextWidth_))), int(std::ceil(s.height())));
}

QSize KvLabel::minimumSizeHint() const {
    // One line without an ellipsis cannot shrink below its text; the other kinds may go down to
    // zero width.
    if (maxLines_ == 1 && !ellipsis_) return sizeHint();
    // Never above the size hint (an empty wrapping label takes no height).
    return QSize(0, std::min(sizeHint().height(), int(std::ceil(KvText::lineHeight(style_, textScale())))));
}

int KvLabel::heightForWidth(int w) const {
    const double width = std::min<double>(w, maxTextWidth_);
    return int(std::ceil(KvText::measure(style_, text_, width, {.maxLines = maxLines_, .textScale = textScale()}).height()));
}

bool KvLabel::isCut() const {
    if (!ellipsis_ || text_.isEmpty()) return false;
    const double width = std::min<double>(this->width(), maxTextWidth_);
    // The half pixel absorbs rounding: in a width of 100, a text of 100.4 counts as whole and one
    // of 100.6 as cut.
    if (maxLines_ == 1) return KvText::measure(style_, text_, KvText::kUnbounded, {.textScale = textScale()}).width() > width + 0.5;
    // Measured without a line limit, so a height above the widget's means that some lines do not
    // show.
    const double whole = KvText::measure(style_, text_, width, {.maxLines = 0, .textScale = textScale()}).height();
    return whole > height() + 0.5;
}

bool KvLabel::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && isCut()) {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text_, this, rect());
        return true;
    }
    return KvWidget::event(e);
}

bool KvLabel::showCutTextAt(QWidget* within, const QHelpEvent& e) {
    if (!within) return false;
    for (KvLabel* l : within->findChildren<KvLabel*>()) {
        if (!l->isVisibleTo(within) || !l->toolTip().isEmpty()) continue;
        const QPoint at = l->mapFromGlobal(e.globalPos());
        if (!l->rect().contains(at) || !l->isCut()) continue;
        QToolTip::showText(e.globalPos(), l->text_, l, l->rect());
        return true;
    }
    return false;
}

void KvLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRectF r = rect();
    // Text wider than the cap must not spread over the whole widget. With a width of 300 and a cap
    // of 200, centred text loses 50 on each side, right-aligned text starts at 100, and other text
    // keeps the first 200.
    if (r.width() > maxTextWidth_) {
        const double extra = r.width() - maxTextWidth_;
        if (align_ & Qt::AlignHCenter) r.adjust(extra / 2, 0, -extra / 2, 0);
        else if (align_ & Qt::AlignRight) r.adjust(extra, 0, 0, 0);
        else r.setWidth(maxTextWidth_);
    }
    KvText::draw(p, r, style_.copyWith({.color = resolvedColor()}), text_,
                 {.alignment = align_, .maxLines = maxLines_, .ellipsis = ellipsis_, .textScale = textScale()});
}

} // namespace kv
