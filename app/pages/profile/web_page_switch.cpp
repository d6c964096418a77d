/*
 * Has the given function build the page with this widget as parent, fills itself with it and
 * forwards focus.
 */
#include "app/pages/profile/web_page_switch.h"

#include <QVBoxLayout>

namespace kv {

WebPageSwitch::WebPageSwitch(const Builder& builder, bool flag, QWidget* parent) : QWidget(parent), page_(builder(this)), flag_(flag) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(page_);
    setFocusProxy(page_);
}

} // namespace kv
