/*
 * Pairs a password input with a square toggle that switches it between masked and clear text. The
 * toggle is not in the layout, which only keeps a gap for it at the right. place() moves it there,
 * level with the input box, each time the box or the whole widget changes geometry. The toggle's
 * selected state records whether the text is shown, and the echo mode, icon and accessible name
 * follow it.
 */
#include "app/pages/profile/components/password_field.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_input_box.h"
#include "app/components/kv_tile_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace kv {

namespace {

// The name and tooltip say what the next press does, so a shown password gets "Hide password".
void setPasswordShown(KvTileButton* toggle, bool shown) {
    toggle->setSelected(shown);
    toggle->setAccessibleName(shown ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    toggle->setToolTip(toggle->accessibleName());
}

// The square button beside a password field that shows its text in clear (selected) or masks it.
KvTileButton* passwordVisibilityToggle(bool hoverAccent, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setSizeHint(QSize(44, 44));
    b->setFixedSize(44, 44);
    setPasswordShown(b, false);
    b->setPainter([hoverAccent](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        // Without hoverAccent the mix stays at 0, so hovering changes no colour. Keyboard focus
        // still turns the border to the accent.
        const double h = hoverAccent ? b.hoverValue() : 0.0;
        const QColor border = mixColor(t.lineStrong, t.accent, h);
        const QColor icon = mixColor(t.inkMuted, t.accent, h);
        KvPaint::box(p, QRectF(b.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, t.surface, b.keyboardFocused() ? t.accent : border);
        paintKvIcon(p, QRectF(b.rect()), KvIcon::material(b.isSelected() ? MaterialIcons::visibilityOff : MaterialIcons::visibility), 20, icon);
    });
    return b;
}

} // namespace

PasswordField::PasswordField(const QString& label, Validator validator, bool hoverAccent, QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // Starts obscured, matching the unselected state in which the toggle is created.
    field_ = new KvFormField(label, {.validator = std::move(validator), .obscureText = true}, this);
    toggle_ = passwordVisibilityToggle(hoverAccent, this);
    h->addWidget(field_, 1);
    h->addSpacing(toggle_->width());
    // The box is nested inside field_ and can move or resize without a resize of this widget, so
    // its own events are watched too.
    field_->box()->installEventFilter(this);
    connect(toggle_, &KvButtonBase::tapped, this, [this] {
        // The toggle flips first, because the echo mode below is read from its new state.
        setPasswordShown(toggle_, !toggle_->isSelected());
        if (auto* line = qobject_cast<QLineEdit*>(field_->editor()))
            line->setEchoMode(toggle_->isSelected() ? QLineEdit::Normal : QLineEdit::Password);
    });
}

bool PasswordField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->box() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place();
    // The event is only observed: the base result is returned, so the box still handles it.
    return QWidget::eventFilter(watched, event);
}

void PasswordField::resizeEvent(QResizeEvent*) { place(); }

// Level with the input box under the label.
void PasswordField::place() {
    // Maps the box into this widget's coordinates. A box 40 high at y 22 in a widget 300 wide
    // gives a 40 by 40 toggle at (260, 22).
    const QRect box(field_->box()->mapTo(this, QPoint(0, 0)), field_->box()->size());
    // Before the first layout the box may have no height; the toggle then keeps its current size
    // instead of collapsing.
    if (box.height() > 0) toggle_->setFixedSize(box.height(), box.height());
    toggle_->move(width() - toggle_->width(), box.top() + (box.height() - toggle_->height()) / 2);
}

QString PasswordField::text() const { return field_->text(); }
void PasswordField::clear() { field_->controller()->setText(QString()); }
bool PasswordField::isMasked() const {
    auto* line = qobject_cast<QLineEdit*>(field_->editor());
    return line && line->echoMode() == QLineEdit::Password;
}

} // namespace kv
