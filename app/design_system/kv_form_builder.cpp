#include "app/design_system/kv_form_builder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

KvFormSlot::KvFormSlot(QWidget* parent, int top) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, top, 0, 0);
    v->setSpacing(0);
}

void KvFormSlot::replace(QWidget* next) {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    if (next) {
        layout()->addWidget(next);
        if (isVisible()) next->show();
    }
}

KvFormBuilder::KvFormBuilder(QWidget* form, QMargins margins, int spacing) : form_(form), column_(new QVBoxLayout(form)) {
    column_->setContentsMargins(margins);
    column_->setSpacing(spacing);
}

KvFormBuilder::KvFormBuilder(QVBoxLayout* column) : form_(column->parentWidget()), column_(column) {}

KvFormBuilder& KvFormBuilder::gap(int pixels) {
    column_->addSpacing(pixels);
    return *this;
}

KvFormBuilder& KvFormBuilder::gap(AppSpacingSize step) { return gap(int(AppSpacing::responsive(form_, step))); }

KvFormBuilder& KvFormBuilder::add(QWidget* widget, int stretch, Qt::Alignment alignment) {
    column_->addWidget(widget, stretch, alignment);
    return *this;
}

KvFormBuilder& KvFormBuilder::add(QBoxLayout* layout) {
    column_->addLayout(layout);
    return *this;
}

KvFormBuilder& KvFormBuilder::field(QWidget* label, QWidget* field, int labelGap) {
    column_->addWidget(label);
    column_->addSpacing(labelGap);
    column_->addWidget(field);
    return *this;
}

KvFormBuilder& KvFormBuilder::row(std::initializer_list<KvFormCell> cells, int spacing) {
    auto* h = new QHBoxLayout;
    h->setSpacing(spacing);
    for (const KvFormCell& c : cells) h->addWidget(c.widget, c.stretch, c.alignment);
    column_->addLayout(h);
    return *this;
}

KvFormSlot* KvFormBuilder::slot(int top) {
    auto* s = new KvFormSlot(form_, top);
    column_->addWidget(s);
    return s;
}

QHBoxLayout* KvFormBuilder::rowLayout(QWidget* owner, QMargins margins, int spacing, std::initializer_list<KvFormCell> cells) {
    auto* h = new QHBoxLayout(owner);
    h->setContentsMargins(margins);
    h->setSpacing(spacing);
    for (const KvFormCell& c : cells) h->addWidget(c.widget, c.stretch, c.alignment);
    return h;
}

QVBoxLayout* KvFormBuilder::plainColumn(QWidget* owner, int spacing) {
    auto* v = new QVBoxLayout(owner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

} // namespace kv
