/*
 * Builds one row from left to right: the main label in capitals, a second label only when a suffix
 * was passed, then a stretch that takes the spare width.
 */
#include "app/components/brutalist_section_label.h"

#include "app/components/brutalist_style.h"
#include "app/components/kv_label.h"

#include <QHBoxLayout>

namespace kv {

BrutalistSectionLabel::BrutalistSectionLabel(const QString& text, const QString& suffix, QWidget* parent)
    : QWidget(parent), text_(new KvLabel(text.toUpper(), BrutalistStyle::labelStyle(), KvColor::ink, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    if (!suffix.isEmpty()) {
        suffix_ = new KvLabel(suffix, BrutalistStyle::suffixStyle(), KvColor::inkMuted, this);
        row->addWidget(suffix_, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

// Gives back the capitals on screen, not the string passed in; suffix() is empty when no suffix
// label was made.
QString BrutalistSectionLabel::text() const { return text_->text(); }
QString BrutalistSectionLabel::suffix() const { return suffix_ ? suffix_->text() : QString(); }

} // namespace kv
