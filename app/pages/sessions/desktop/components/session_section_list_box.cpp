/*
 * Stacks row widgets in a vertical layout and paints a bordered box around them. A row added after
 * the first gets a one-pixel spacer widget before it, and paintEvent fills the line wherever the
 * layout has placed that spacer.
 */
#include "app/pages/sessions/desktop/components/session_section_list_box.h"

#include "app/design_system/kv_paint.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kv {

SessionSectionListBox::SessionSectionListBox(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("sectionListBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column_ = new QVBoxLayout(this);
    // The one-pixel margin leaves the painted border free; rows are children, so they would
    // otherwise draw over it.
    column_->setContentsMargins(1, 1, 1, 1);
    column_->setSpacing(0);
}

void SessionSectionListBox::addRow(QWidget* row) {
    if (!rows_.isEmpty()) {
        auto* rule = new QWidget(this);
        rule->setObjectName(QStringLiteral("sectionRowRule"));
        rule->setFixedHeight(1);
        rule->setAttribute(Qt::WA_TransparentForMouseEvents);
        column_->addWidget(rule);
        rules_ << rule;
    }
    row->setParent(this);
    column_->addWidget(row);
    rows_ << row;
}

void SessionSectionListBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    KvPaint::box(p, QRectF(rect()), 4, t.surface, t.line);
    for (QWidget* rule : rules_) p.fillRect(rule->geometry(), t.line);
}

} // namespace kv
