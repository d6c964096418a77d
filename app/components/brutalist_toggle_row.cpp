/*
 * Makes one button of a whole row, with a check box and two labels laid out inside. A tap on the
 * row or on the box emits changed(!value_) and leaves value_ as it was. After construction only
 * setValue() writes it, and it passes the value to the box so that the two agree.
 */
#include "app/components/brutalist_toggle_row.h"

#include "app/components/brutalist_checkbox.h"
#include "app/components/brutalist_style.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

BrutalistToggleRow::BrutalistToggleRow(const QString& title, const QString& subtitle, bool value, QWidget* parent)
    : KvButtonBase(parent), value_(value), box_(new BrutalistCheckbox(value, this)),
      title_(new KvLabel(title, BrutalistStyle::labelStyle(), KvColor::ink, this)),
      subtitle_(KvLabel::wrapping(subtitle, KvTheme::sans(12, 400, {}, 1.35), KvColor::inkMuted, this)) {
    setObjectName(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this, hoverValue() in paintEvent() would have no hover tracking of the row's own
    // behind it.
    trackHover(BrutalistStyle::kButtonMs);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(box_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // One tap, on the box or elsewhere on the row, toggles once.
    connect(this, &KvButtonBase::tapped, this, [this] { emit changed(!value_); });
    // The box is a button with its own tapped signal, so the row listens to it separately.
    connect(box_, &KvButtonBase::tapped, this, [this] { emit changed(!value_); });
}

// Does not emit changed(), so a changed() handler may call it.
void BrutalistToggleRow::setValue(bool value) {
    value_ = value;
    box_->setValue(value);
    update();
}

QString BrutalistToggleRow::title() const { return title_->text(); }

// The subtitle wraps, so a narrower row is taller. The height comes from the layout with its
// margins included.
bool BrutalistToggleRow::hasHeightForWidth() const { return true; }
int BrutalistToggleRow::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

void BrutalistToggleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = BrutalistStyle::accent();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // While off, hovering brings the border at most part of the way: a hoverValue() of 1 gives a
    // weight of 0.5, and 0.4 gives 0.2. While on, it is the full accent whatever the hover.
    const QColor border = value_ ? accent : mixColor(KorvaneTheme::getBorderColor(this), accent, 0.5 * hoverValue());
    KvPaint::box(p, r, BrutalistStyle::kRadius, value_ ? withOpacity(accent, 0.06) : QColor(Qt::transparent), border, value_ ? 2 : 1);
    // Drawn last, so the ring lies over the border and the fill.
    if (keyboardFocused() && hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, accent);
}

} // namespace kv
