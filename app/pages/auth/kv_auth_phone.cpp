#include "app/pages/auth/kv_auth_phone.h"

#include <QWidget>
#include <algorithm>

namespace kv {

bool isPhoneWindow(const QWidget* context) {
    if (!context) return false;
    const QWidget* w = context->window();
    return std::min(w->width(), w->height()) < 600;
}

} // namespace kv
