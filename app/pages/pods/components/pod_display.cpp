/*
 * Turns pod states into colours and theme roles, paints the battery glyph, and builds the dialogs,
 * tinted boxes and sheet columns that pod screens use. Both dialog coroutines go through podDialog
 * for the same look and differ in their buttons and in what they make of the answer. The tinted
 * box keeps a theme role instead of a colour and looks it up at each paint.
 */
#include "app/pages/pods/components/pod_display.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive_window.h"
#include "app/design_system/overlay_host.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace podColors {
QColor of(PodStatusColor c) {
    switch (c) {
    case PodStatusColor::green: return green;
    case PodStatusColor::red: return red;
    case PodStatusColor::orange:
    // Yellow has no colour of its own and shares orange.
    case PodStatusColor::yellow: return orange;
    case PodStatusColor::grey: return grey;
    }
    // A value without a case above falls back to grey.
    return grey;
}

QColor battery(std::optional<int64_t> percentage) {
    if (!percentage) return grey;
    if (*percentage >= 70) return green;
    if (*percentage >= 30) return orange;
    return red;
}
} // namespace podColors

namespace podRoles {
KvColor of(PodStatusColor c) {
    switch (c) {
    case PodStatusColor::green: return KvColor::green;
    case PodStatusColor::red: return KvColor::red;
    case PodStatusColor::orange:
    case PodStatusColor::yellow: return KvColor::amber;
    case PodStatusColor::grey: return KvColor::inkMuted;
    }
    return KvColor::inkMuted;
}

// Uses the same limits as podColors::battery, so 70 is green and 69 amber. Change both together,
// or a text and its glyph will disagree.
KvColor battery(std::optional<int64_t> percentage) {
    if (!percentage) return KvColor::inkMuted;
    if (*percentage >= 70) return KvColor::green;
    if (*percentage >= 30) return KvColor::amber;
    return KvColor::red;
}
} // namespace podRoles

// The sizes follow r: in a square of 16 the body is 8 wide and 13.6 high, standing on the bottom
// edge, with a cap of 4 by 1.6 on top. The painter's state is saved and restored, so the caller's
// pen and brush survive.
void paintPodBattery(QPainter& p, const QRectF& r, double level, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = r.width() * 0.5, h = r.height() * 0.85;
    const QRectF body(r.center().x() - w / 2, r.bottom() - h, w, h);
    const QRectF cap(r.center().x() - w / 4, body.top() - r.height() * 0.1, w / 2, r.height() * 0.1);
    p.setPen(QPen(color, std::max(1.0, r.width() / 12)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, 1.5, 1.5);
    p.fillRect(cap, color);
    // Keeps a gap of 2 between outline and fill.
    const QRectF inner = body.adjusted(2, 2, -2, -2);
    if (level > 0) {
        // The fill grows from the bottom: with an inner height of 9.6, a level of 0.75 fills 7.2.
        // Levels above 1 are cut to 1 so that the fill stays inside the outline.
        const double fill = inner.height() * std::min(1.0, level);
        p.fillRect(QRectF(inner.left(), inner.bottom() - fill, inner.width(), fill), color);
    } else {
        const double x = inner.center().x();
        p.drawLine(QPointF(x, inner.top() + 1), QPointF(x, inner.bottom() - inner.height() * 0.35));
        p.drawPoint(QPointF(x, inner.bottom() - 1));
    }
    p.restore();
}

namespace {
// Sets the width itself, whatever the given options say; the callers choose only the buttons.
KvDialog* podDialog(const QString& title, const QString& message, KvDialog::Options options) {
    auto* text = KvLabel::wrapping(message, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setObjectName(QStringLiteral("podDialogMessage"));
    text->setReadableOn(KvColor::surface);
    options.width = 420;
    auto* dialog = new KvDialog(title, KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("podDialog"));
    dialog->answerWithButtons();
    return dialog;
}
} // namespace

QCoro::Task<bool> confirmPodAction(QWidget* context, QString title, QString message, QString action) {
    KvDialog::Options options;
    options.primary = KvDialogAction{.label = action, .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    KvDialog* dialog = podDialog(title, message, options);
    const std::optional<bool> answer = co_await dialog->show<bool>(context);
    // No answer counts as a refusal, so the caller acts only on an explicit true.
    co_return answer.value_or(false);
}

QString podUnlinkQuestion(const QString& name) {
    return QStringLiteral("Are you sure you want to unlink \"") + name +
           QStringLiteral("\"? This moves the pod to Inactive, with its recordings, until you pair it again.");
}

QCoro::Task<void> showPodMessage(QWidget* context, QString title, QString message) {
    KvDialog::Options options;
    options.primary = KvDialogAction{.label = QStringLiteral("OK")};
    KvDialog* dialog = podDialog(title, message, options);
    // The answer is dropped; the wait only lets the caller go on after the dialog is done.
    co_await dialog->show<bool>(context);
}

} // namespace kv

namespace kv {

QVBoxLayout* podSheetColumn(QWidget* sheet, QWidget* parent) {
    auto* v = new QVBoxLayout(sheet);
    v->setContentsMargins(20, 16, 20, 16);
    v->setSpacing(12);
    // The parent is asked first, and the sheet stands in when there is none.
    if (!isTabletWindow(parent ? parent : sheet)) {
        auto* handle = new PodTintBox(KvColor::lineStrong, 1.0, 0, 2, sheet);
        handle->setFixedSize(40, 4);
        v->addWidget(handle, 0, Qt::AlignHCenter);
    }
    return v;
}

PodTintBox::PodTintBox(KvColor tone, double fillAlpha, double borderAlpha, double radius, QWidget* parent)
    : KvWidget(parent), tone_(tone), fillAlpha_(fillAlpha), borderAlpha_(borderAlpha), radius_(radius) {}

void PodTintBox::setTone(KvColor tone) {
    tone_ = tone;
    update();
}

QColor PodTintBox::fillOver(const QColor& below) const {
    const QColor t = tokens().color(tone_);
    // Blends one channel by the fill's opacity: a tone of 200 over 100 at 0.25 gives 50 + 75 =
    // 125. Fractions are cut off.
    const auto mix = [this](double a, double b) { return int(a * fillAlpha_ + b * (1 - fillAlpha_)); };
    return QColor(mix(t.red(), below.red()), mix(t.green(), below.green()), mix(t.blue(), below.blue()));
}

void PodTintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = tokens().color(tone_), border = fill;
    fill.setAlphaF(fillAlpha_);
    border.setAlphaF(borderAlpha_);
    // A border opacity of 0 takes the pen away altogether, leaving just the fill.
    p.setPen(borderAlpha_ > 0 ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    // The pen is centred on the path, so half a pixel inwards keeps a border of width 1 within the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

PodIconView::PodIconView(KvIcon icon, double size, KvColor color, QWidget* parent) : KvIconView(icon, size, color, parent) {
    // With the attribute off, clicks and hover reach this icon instead of the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void PodIconView::setIcon(KvIcon icon, KvColor color) {
    KvIconView::setIcon(icon);
    setColorRole(color);
}

} // namespace kv
