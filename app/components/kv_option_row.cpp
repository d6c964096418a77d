/*
 * Builds a tappable row from a title, an optional description and a chip for the current choice,
 * then paints the press or hover wash and a bottom line behind those child widgets. The content is
 * fixed in the constructor; only the painted state changes later, read on each paint from the base
 * class through isDown and hovered. The row has no setter for being current, so moving the chip
 * means building rows again.
 */
#include "app/components/kv_option_row.h"

#include "app/components/kv_chip.h"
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

KvOptionRow::KvOptionRow(const QString& title, std::optional<QString> description, bool current,
                         std::optional<KvColor> titleColor, QWidget* parent)
    : KvPressWidget(parent) {
    setAccessibleName(title);
    trackHover(0);
    setClickable(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 10, 8, 11);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* titleLabel = KvLabel::wrapping(title, KvTheme::sans(13, current ? 700 : 500), titleColor.value_or(KvColor::ink), this);
    // A toned title (amber, red) stays readable on the dialog's surface in both themes.
    if (titleColor) titleLabel->setReadableOn(KvColor::surface);
    texts->addWidget(titleLabel);
    if (description) texts->addWidget(KvLabel::wrapping(*description, KvTheme::sans(11), KvColor::inkSubtle, this));
    row->addLayout(texts, 1);
    if (current) {
        chip_ = new KvChip(QStringLiteral("CURRENT"), KvChipTone::defaultTone, false, this);
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
}

bool KvOptionRow::hasCurrentChip() const { return chip_ != nullptr; }

void KvOptionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    // A press wins over a hover, and the line is filled last so that neither wash tints it.
    if (isDown()) p.fillRect(rect(), withOpacity(t.ink, 0.08));
    else if (hovered()) p.fillRect(rect(), withOpacity(t.ink, 0.04));
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

} // namespace kv
