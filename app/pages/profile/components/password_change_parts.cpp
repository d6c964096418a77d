/*
 * Turns a failed password change into text and shows such text in a box. An exception becomes an
 * optional string, and the box takes an empty string to mean that there is nothing to show.
 */
#include "app/pages/profile/components/password_change_parts.h"

#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/auth/auth_flow.h"
#include "platform/base/exception_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kv {

PasswordErrorBox::PasswordErrorBox(const QString& objectName, KvLabel* text, QWidget* parent) : KvWidget(parent), text_(text) {
    setObjectName(objectName);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(8);
    h->addWidget(new KvIconView(KvIcon::material(MaterialIcons::errorOutline), 18, KvColor::red, this), 0, Qt::AlignTop);
    // Adding the label to the layout makes it a child of this box, whatever its parent was before.
    h->addWidget(text_, 1);
    hide();
}

// isHidden() is true only for an explicit hide, so the text is also reported while the surrounding
// form is not yet on screen.
QString PasswordErrorBox::text() const { return isHidden() ? QString() : text_->text(); }

void PasswordErrorBox::setText(const QString& text) {
    text_->setText(text);
    setVisible(!text.isEmpty());
}

void PasswordErrorBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, withOpacity(tokens().red, 0.06), tokens().red);
}

// The passwords are taken by value so they survive the suspension; flow and container are
// references and must outlive it. Exceptions not derived from std::exception pass on to the
// awaiting caller.
QCoro::Task<std::optional<QString>> changePasswordFailure(AuthFlow& flow, ProviderContainer& container, QString current, QString next) {
    std::optional<QString> failure;
    try {
        co_await flow.changePassword(container, current, next);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    co_return failure;
}

} // namespace kv
