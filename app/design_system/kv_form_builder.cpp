/*
 * Turns chained calls into ordinary Qt box layouts. A builder holds just a target box and the
 * widget it belongs to, and appends entries in call order; nested columns and rows get a builder
 * of their own on an inner box. The layouts belong to the widgets, so a builder can be a
 * temporary.
 */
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
    // Deletion waits for the event loop, so the old content is hidden first, or both would show
    // together for a while. The delay also lets the content's own signal handler call this.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    if (next) {
        layout()->addWidget(next);
        // A child added to a visible parent stays hidden until shown; in a hidden slot it appears
        // along with the slot.
        if (isVisible()) next->show();
    }
}

// The form must not have a layout yet, since a widget holds one and Qt refuses a second.
KvFormBuilder::KvFormBuilder(QWidget* form, QMargins margins, int spacing) : form_(form), box_(new QVBoxLayout(form)) {
    box_->setContentsMargins(margins);
    box_->setSpacing(spacing);
}

// The box must already sit in a widget: form_ comes from it, and slot() and the themed gap() use
// form_.
KvFormBuilder::KvFormBuilder(QBoxLayout* box) : form_(box->parentWidget()), box_(box) {}

QVBoxLayout* KvFormBuilder::column() const { return qobject_cast<QVBoxLayout*>(box_); }

QBoxLayout* KvFormBuilder::nest(Qt::Orientation orientation, int spacing, int stretch, QMargins margins) {
    QBoxLayout* inner = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout) : new QHBoxLayout;
    inner->setContentsMargins(margins);
    inner->setSpacing(spacing);
    // Attached before it is returned, so that the inner builder can find its parent widget through
    // it.
    box_->addLayout(inner, stretch);
    return inner;
}

KvFormBuilder& KvFormBuilder::stretch(int factor) {
    box_->addStretch(factor);
    return *this;
}

KvFormBuilder& KvFormBuilder::form(std::initializer_list<KvFormPair> pairs, int labelGap, int rowGap) {
    bool first = true;
    for (const KvFormPair& p : pairs) {
        // Gaps go between pairs only: with 6 and 14, two pairs give label, 6, field, 14, label, 6,
        // field, and nothing after the last.
        if (!first) box_->addSpacing(rowGap);
        first = false;
        field(p.label, p.field, labelGap);
    }
    return *this;
}

KvFormBuilder& KvFormBuilder::gap(int pixels) {
    box_->addSpacing(pixels);
    return *this;
}

// The fraction is cut off, not rounded: 12.8 becomes 12.
KvFormBuilder& KvFormBuilder::gap(AppSpacingSize step) { return gap(int(AppSpacing::responsive(form_, step))); }

KvFormBuilder& KvFormBuilder::add(QWidget* widget, int stretch, Qt::Alignment alignment) {
    box_->addWidget(widget, stretch, alignment);
    return *this;
}

KvFormBuilder& KvFormBuilder::add(QBoxLayout* layout, int stretch) {
    box_->addLayout(layout, stretch);
    return *this;
}

KvFormBuilder& KvFormBuilder::field(QWidget* label, QWidget* field, int labelGap) {
    box_->addWidget(label);
    box_->addSpacing(labelGap);
    box_->addWidget(field);
    return *this;
}

KvFormBuilder& KvFormBuilder::row(std::initializer_list<KvFormCell> cells, int spacing) {
    auto* h = new QHBoxLayout;
    h->setSpacing(spacing);
    for (const KvFormCell& c : cells) h->addWidget(c.widget, c.stretch, c.alignment);
    box_->addLayout(h);
    return *this;
}

KvFormSlot* KvFormBuilder::slot(int top) {
    auto* s = new KvFormSlot(form_, top);
    box_->addWidget(s);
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
    // A layout set directly on a widget would otherwise take the style's default margins.
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

} // namespace kv
