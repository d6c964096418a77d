/*
 * Draws a two-state switch on top of Qt's checkable button, which supplies the click and Space
 * handling and the stored value. A press reaches nextCheckState(), which either flips the value or
 * merely asks the owner to. A change of value triggers a repaint, and painting derives the track
 * and knob from isChecked().
 */
#include "app/components/kv_switch.h"

#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_tokens.h"

#include <QFocusEvent>
#include <QPainter>

namespace kv {

KvSwitch::KvSwitch(bool on, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(on);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QSize KvSwitch::sizeHint() const { return {40, 22}; }

QColor KvSwitch::trackColor() const {
    const KvTokens& t = KvTokens::of(this);
    return isChecked() ? t.accent : t.raised2;
}

// When following clicks, the base flips first, so toggled() comes before flipRequested() and
// isChecked() is already the new value. Otherwise an on switch emits false and stays on until its
// owner calls setChecked().
void KvSwitch::nextCheckState() {
    if (follows_) QAbstractButton::nextCheckState();
    emit flipRequested(follows_ ? isChecked() : !isChecked());
}

void KvSwitch::focusInEvent(QFocusEvent* e) {
    keyboardFocus_ = e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(e);
}

void KvSwitch::paintEvent(QPaintEvent*) {
    const KvTokens& t = KvTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    // The track is 38 by 20 with radius 10, leaving 1 pixel around it for the focus ring. The knob
    // is 20 - 6 = 14 across, at x 4 when off and 39 - 3 - 14 = 22 when on.
    const QRectF track = QRectF(0, 0, 40, 22).adjusted(1, 1, -1, -1);
    const double r = track.height() / 2;
    const bool on = isChecked();
    KvPaint::box(p, track, r, trackColor(), on ? t.accent : t.lineStrong, 1);
    const double d = track.height() - 6;
    const double x = on ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? t.onAccent() : t.inkMuted);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    if (hasFocus() && keyboardFocus_) KvPaint::focusRing(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r + 1, t.accent);
}

} // namespace kv
