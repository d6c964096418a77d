/*
 * Builds one row from two wrapping labels, a fixed-width caption and a value that takes the
 * remaining width.
 */
#include "app/components/kv_info_row.h"

#include "app/components/kv_label.h"
#include "app/theme/kv/kv_theme.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

KvInfoRow::KvInfoRow(const QString& label, const QString& value, QWidget* parent) : KvWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    auto* l = KvLabel::wrapping(label.toUpper(), KvTheme::sans(10, 700, {}, 1.4, 1.4), KvColor::inkSubtle, this);
    l->setFixedWidth(140);
    row->addWidget(l, 0, Qt::AlignTop);
    // The dash becomes the label's real text, so shownValue() returns it for an empty value. The
    // subdued colour is chosen from the value passed in, not from the dash.
    value_ = KvLabel::wrapping(value.isEmpty() ? QStringLiteral("\u2014") : value, KvTheme::sans(13, {}, {}, 1.4),
                       value.isEmpty() ? KvColor::inkSubtle : KvColor::ink, this);
    row->addWidget(value_, 1, Qt::AlignTop);
}

QString KvInfoRow::shownValue() const { return value_->text(); }

} // namespace kv
