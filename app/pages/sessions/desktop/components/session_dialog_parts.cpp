/*
 * Supplies the look and the small parts of the session dialogs: frame, header, accent labels,
 * buttons, selector and route. Colours start from one fixed accent and are adjusted for contrast
 * against the surface they are painted on. The painted widgets look colours up on each paint,
 * while the accent labels store theirs and renew it when the theme changes. The frame keeps its
 * shadow inside its own bounds, so its layout margins and the route's size both add kShadow.
 */
#include "app/pages/sessions/desktop/components/session_dialog_parts.h"

#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/sessions/desktop/components/desktop_device_picker_dialog.h"
#include "app/theme/kv/kv_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <typeinfo>

namespace kv {

namespace {

TextStyle sessionDialogTitleStyle() { return KvTheme::sans(16, 800, {}, 1.25, 1.2); }
TextStyle sessionDialogSubtitleStyle() { return KvTheme::sans(12, 400, {}, 1.3); }
TextStyle sessionDialogButtonStyle() { return KvTheme::sans(12, 800, {}, 1.2, 1.2); }
TextStyle sessionDialogSelectorStyle() { return KvTheme::sans(13, 700, {}, 1.3, 0.6); }

} // namespace

QColor sessionDialogAccent() { return argb(0xFFFF4A3D); }

QColor sessionDialogAccentText(const QWidget* context) {
    const KvTokens& t = KvTokens::of(context);
    // The result depends on the current surface, so a caller that stores it must ask again after a
    // theme change.
    return t.readable(sessionDialogAccent(), KorvaneTheme::getSurface(context));
}

QColor sessionDialogInputWash(const QWidget* context) {
    return KorvaneColors::isDarkMode(context) ? QColor(255, 255, 255, 13) : QColor(0, 0, 0, 8);
}

// ---- frame ---------------------------------------------------------------------------------------

SessionDialogFrame::SessionDialogFrame(QWidget* parent) : KvWidget(parent) {
    column_ = new QVBoxLayout(this);
    // Two pixels for the border on each side, and the shadow's 4 more at the right and bottom, so
    // the content never covers either.
    column_->setContentsMargins(2, 2, 2 + kShadow, 2 + kShadow);
    column_->setSpacing(0);
}

void SessionDialogFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a widget 304 wide the box spans 0 to 300 and its shadow 4 to 304, ending at the widget's
    // edge. The shadow is painted first so that the box covers all but the strip that sticks out.
    const QRectF box = QRectF(rect()).adjusted(0, 0, -kShadow, -kShadow);
    KvPaint::box(p, box.translated(kShadow, kShadow), 6, QColor(0, 0, 0, 102));
    KvPaint::box(p, box, 6, KorvaneTheme::getSurface(this), KorvaneTheme::getBorderColor(this), 2);
}

// ---- header --------------------------------------------------------------------------------------

SessionDialogHeader::SessionDialogHeader(KvIcon icon, const QString& title, const QString& subtitle, QWidget* parent)
    : KvWidget(parent), icon_(std::move(icon)), title_(title) {
    setObjectName(QStringLiteral("sessionDialogHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 16, 14);
    row->setSpacing(12);
    // Holds the place of a tile that is no widget: paintEvent draws it from 20 to 56, and the
    // texts start at 68. The two must change together.
    row->addSpacing(36 + 12); // the icon tile, painted, and its gap
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new KvLabel(title, sessionDialogTitleStyle(), KvColor::ink, this);
    // A long session name is cut short and doesn't push the close button out.
    heading->setEllipsis(true);
    texts->addWidget(heading);
    auto* sub = new KvLabel(subtitle, sessionDialogSubtitleStyle(), KvColor::inkMuted, this);
    sub->setEllipsis(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    close_ = devicePickerCloseButton(this);
    row->addWidget(close_, 0, Qt::AlignTop);
}

void SessionDialogHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = sessionDialogAccent();
    // Centred on the header's height: at a height of 80 the tile starts at 22.
    const QRectF tile(20, (height() - 36) / 2.0, 36, 36);
    KvPaint::box(p, tile, 4, withOpacity(accent, 0.15), withOpacity(accent, 0.55));
    // The tile's fill is translucent, so the icon's contrast is measured against the opaque colour
    // it gives over the surface.
    const QColor tint = mixColor(KorvaneTheme::getSurface(this), accent, 0.15);
    paintKvIcon(p, tile, icon_, 18, KvTokens::of(this).readable(accent, tint, 3.0));
    KvPaint::hline(p, 0, width(), height() - 1, KorvaneTheme::getBorderColor(this), 1);
}

SessionDialogAccentLabel::SessionDialogAccentLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : KvLabel(text, style, KvColor::ink, parent) {
    // Sets the first colour; themeChanged renews it, as a fixed colour does not follow the theme
    // by itself.
    setFixedColor(sessionDialogAccentText(this));
}

void SessionDialogAccentLabel::themeChanged() { setFixedColor(sessionDialogAccentText(this)); }

KvLabel* sessionDialogSectionHeading(const QString& text, QWidget* parent) {
    return new SessionDialogAccentLabel(text, KvTheme::sans(11, 800, {}, 1.3, 1.6), parent);
}

KvLabel* sessionDialogErrorLine(QWidget* parent) {
    auto* line = new SessionDialogAccentLabel(QString(), KvTheme::sans(11, 700, {}, 1.3, 0.8), parent);
    // Every error line bears this name, so a dialog with several of them needs more than the name
    // to tell them apart.
    line->setObjectName(QStringLiteral("fieldError"));
    line->hide();
    return line;
}

void showSessionDialogError(KvLabel* line, const std::optional<QString>& error) {
    // The optional decides whether the line shows, not its text: an error with empty text still
    // shows the line. Without an error the old text is cleared as well.
    line->setText(error.value_or(QString()));
    line->setVisible(error.has_value());
}

KvLabel* sessionDialogFieldLabel(const QString& text, QWidget* parent) {
    auto* label = new KvLabel(text, KvTheme::sans(10, 800, {}, 1.3, 1.2), KvColor::inkMuted, parent);
    // Adjusts the muted ink for contrast with the surface.
    label->setReadableOn(KvColor::surface);
    return label;
}

// ---- footer buttons ------------------------------------------------------------------------------

KvButtonLook sessionDialogButtonLook(bool primary, double inactiveOpacity) {
    const QColor accent = sessionDialogAccent();
    KvButtonLook look{.radius = 4,
                      .borderWidth = 2,
                      .inset = 1,
                      .focusRadius = 5,
                      .text = sessionDialogButtonStyle(),
                      .iconSize = 16,
                      .iconGap = 8,
                      .padX = 20,
                      .height = 42,
                      .spinnerColor = KvTone(QColor(Qt::white))};
    if (primary) {
        // Chosen for contrast with the full accent and kept for the hover and disabled fills,
        // which are the same accent at 0.9 and 0.5.
        const KvTone ink = KvTone::onFill(accent);
        look.normal = {accent, accent, ink};
        look.hover = KvButtonColors{withOpacity(accent, 0.9), accent, ink};
        look.disabled = KvButtonColors{withOpacity(accent, 0.5), withOpacity(accent, 0.5), ink.opacity(inactiveOpacity)};
    } else {
        // The empty first entry leaves the button without a fill until the pointer is over it.
        look.normal = {{}, KvTone::pageBorder(), KvColor::ink};
        look.hover = KvButtonColors{KvColor::raised2, KvTone::pageBorder(), KvColor::ink};
        look.disabled = KvButtonColors{{}, KvTone::pageBorder(), KvTone(KvColor::ink).opacity(inactiveOpacity)};
    }
    return look;
}

KvButton* sessionDialogButton(const QString& label, bool primary, std::optional<KvIcon> icon, QWidget* parent) {
    auto* b = new KvButton(sessionDialogButtonLook(primary), label, icon.value_or(KvIcon()), parent);
    // The button is found by its label, such as CANCEL; a changed label changes the name too.
    b->setObjectName(label);
    // A busy button can still be pressed, so a handler that must not run twice has to check that
    // itself.
    b->setBusyDisables(false);
    return b;
}

bool sessionDialogArrowFocus(QWidget* from, int key, bool horizontal) {
    const int next = horizontal ? Qt::Key_Right : Qt::Key_Down;
    const int previous = horizontal ? Qt::Key_Left : Qt::Key_Up;
    // False leaves the key to the caller. From here on the answer is true even when the focus
    // stays where it is.
    if (key != next && key != previous) return false;
    // The focus chain is a ring through the whole window, so the search passes over widgets that
    // can't take the focus and ends when it is back at from. After the last of three choices,
    // Right finds a widget with another parent or of another class and the focus stays; it does
    // not wrap to the first.
    QWidget* target = key == next ? from->nextInFocusChain() : from->previousInFocusChain();
    while (target && target != from && !(target->focusPolicy() & Qt::TabFocus && target->isVisible() && target->isEnabled()))
        target = key == next ? target->nextInFocusChain() : target->previousInFocusChain();
    // Only along the same row of choices.
    if (!target || target == from || target->parentWidget() != from->parentWidget() || typeid(*target) != typeid(*from)) return true;
    // The Tab reasons make the move count as a keyboard one, as a real Tab would.
    target->setFocus(key == next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---- selector ------------------------------------------------------------------------------------

SessionDialogSelector::SessionDialogSelector(KvIcon icon, const QString& text, QWidget* parent)
    : KvButtonBase(parent), icon_(std::move(icon)), text_(text) {
    // The text is painted and not held by a label, so screen readers get it from here; setText
    // keeps it in step.
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    trackHover(120);
}

void SessionDialogSelector::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

// The width is only a preference, since the policy lets it expand; the height stays at 44.
QSize SessionDialogSelector::sizeHint() const { return QSize(200, 44); }

void SessionDialogSelector::paintBody(QPainter& p, const KvTokens& t) {
    const QColor accent = sessionDialogAccent();
    // Half a pixel in, so that the 1-pixel border falls on whole pixels and stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Hovering blends the border towards the accent by hoverValue; focus takes the full accent at
    // once.
    const QColor border = hasFocus() ? accent : mixColor(KorvaneTheme::getBorderColor(this), accent, hoverValue());
    KvPaint::box(p, r, 4, sessionDialogInputWash(this), border, 1);
    // A focus gained by a click shows the accent border but no ring.
    if (hasFocus() && keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 5, t.accent);
    paintKvIcon(p, QRectF(12, (height() - 18) / 2.0, 18, 18), icon_, 16, t.readable(accent, KorvaneTheme::getSurface(this), 3.0));
    const QRectF chevron(width() - 12 - 18, (height() - 18) / 2.0, 18, 18);
    paintKvIcon(p, chevron, DesktopIcons::chevronDown(), 16, t.inkMuted);
    TextStyle s = sessionDialogSelectorStyle();
    s.color = t.ink;
    // The text runs from 40 to 8 before the arrow: at a width of 200 the arrow's box starts at 170
    // and the text has 122, from 40 to 162. Capitals are made only here, so text() returns the
    // value as it was set.
    KvText::draw(p, QRectF(40, 0, chevron.left() - 8 - 40, height()), s, text_.toUpper(),
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
}

OverlayRoute* makeSessionDialogRoute(QWidget* dialog, int width, int maxHeight) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(24, 24, 24, 24);
    // Adds the shadow so that the visible box has the size asked for: a width of 480 gives a route
    // of 484.
    style.fixedWidth = width + SessionDialogFrame::kShadow;
    style.maxHeight = maxHeight + SessionDialogFrame::kShadow;
    style.barrierDismissible = false;
    return new OverlayRoute(dialog, style);
}

} // namespace kv
