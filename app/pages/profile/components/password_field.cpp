#include "app/pages/profile/components/password_field.h"

#include "app/components/kv_form_field.h"
#include "app/components/kv_input_box.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace kv {

PasswordVisibilityToggle::PasswordVisibilityToggle(bool hoverAccent, QWidget* parent) : KvButtonBase(parent), hoverAccent_(hoverAccent) {
    setFixedSize(sizeHint());
    if (hoverAccent_) trackHover(120);
    setShown(false);
}

void PasswordVisibilityToggle::setShown(bool shown) {
    shown_ = shown;
    setAccessibleName(shown ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    setToolTip(accessibleName());
    update();
}

void PasswordVisibilityToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = hoverAccent_ ? hoverValue() : 0.0;
    const QColor border = mixColor(tokens().lineStrong, tokens().accent, h);
    const QColor icon = mixColor(tokens().inkMuted, tokens().accent, h);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, tokens().surface, keyboardFocused() ? tokens().accent : border);
    paintKvIcon(p, QRectF(rect()), KvIcon::material(shown_ ? MaterialIcons::visibilityOff : MaterialIcons::visibility), 20, icon);
}

PasswordField::PasswordField(const QString& label, Validator validator, bool hoverAccent, QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    field_ = new KvFormField(label, {.validator = std::move(validator), .obscureText = true}, this);
    toggle_ = new PasswordVisibilityToggle(hoverAccent, this);
    h->addWidget(field_, 1);
    h->addSpacing(toggle_->width());
    field_->box()->installEventFilter(this);
    connect(toggle_, &KvButtonBase::tapped, this, [this] {
        toggle_->setShown(!toggle_->isShown());
        if (auto* line = qobject_cast<QLineEdit*>(field_->editor()))
            line->setEchoMode(toggle_->isShown() ? QLineEdit::Normal : QLineEdit::Password);
    });
}

bool PasswordField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->box() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) place();
    return QWidget::eventFilter(watched, event);
}

void PasswordField::resizeEvent(QResizeEvent*) { place(); }

// Level with the input box under the label.
void PasswordField::place() {
    const QRect box(field_->box()->mapTo(this, QPoint(0, 0)), field_->box()->size());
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
