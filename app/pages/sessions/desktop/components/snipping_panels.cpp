/*
 * Builds the segment editor's custom-painted button and the two bars made from it, one above the
 * chart's page content and one below. Each bar creates its buttons once and then lets setInputs
 * decide, from a plain struct of flags, which are shown, what they say and in what colour; taps
 * leave the bar as signals and change nothing in it. A button takes its colour and backdrop from
 * the theme at paint time, so both bars hand it roles and functions rather than fixed colours. The
 * kept half of a split is marked by the bottom bar's own painting underneath transparent buttons,
 * so the bar's inputs and its paint code must agree.
 */
#include "app/pages/sessions/desktop/components/snipping_panels.h"
#include "app/pages/sessions/desktop/components/snipping_panel_style.h"

#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

// Button ----------------------------------------------------------------------------------------

SnipButton::SnipButton(const QString& label, KvIcon icon, Kind kind, QColor color, QWidget* parent)
    : KvButtonBase(parent), label_(label), icon_(std::move(icon)), kind_(kind), color_(color) {
    // The label also serves as object name and accessible name. A caller wanting another object
    // name must set it after construction, and a later change of label replaces it.
    setObjectName(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SnipButton::setLabel(const QString& label) {
    // The bars send their labels with every setInputs, so an unchanged one returns here without a
    // new layout or repaint, and without touching the object name.
    if (label == label_) return;
    label_ = label;
    setObjectName(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

// The indicator is created on the first busy call, owned by the button and reused from then on.
// Leaving the busy state always makes the button active, so a caller with its own reason to keep
// it inactive must call setActive afterwards.
void SnipButton::setBusy(bool busy, bool keepText) {
    busy_ = busy;
    keepText_ = keepText;
    setActive(!busy);
    if (busy && !spinner_) {
        spinner_ = new KvSpinner(16, 2, this);
        spinner_->setColor(QColor(Qt::white));
    }
    if (spinner_) {
        spinner_->setVisible(busy);
        // Placed again on every call, because keepText may have changed while the size did not.
        placeSpinner();
    }
    update();
}

void SnipButton::placeSpinner() {
    if (!spinner_) return;
    const QSize s = spinner_->sizeHint();
    // With keepText the indicator takes the icon's place near the left edge; without an icon it is
    // centred. An indicator 16 high in a button 36 high gets y = (36 - 16) / 2 = 10.
    if (keepText_ && !icon_.isNull()) spinner_->setGeometry(14, (height() - s.height()) / 2, s.width(), s.height());
    else spinner_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void SnipButton::resizeEvent(QResizeEvent* e) {
    KvButtonBase::resizeEvent(e);
    placeSpinner();
}

// A role wins over the fixed colour and is looked up on each call, which is how the button follows
// a change of theme.
QColor SnipButton::tone() const { return role_ ? tokens().color(*role_) : color_; }

QColor SnipButton::backdrop() const { return backdrop_ ? backdrop_(tokens()) : snipPanelFill(tokens()); }

QSize SnipButton::sizeHint() const {
    const double w = KvButtonContent::width(this, snipButtonStyle(), label_, icon_, 18, 6);
    // The width is rounded up so the text is never cut by a fraction, then padded by 8 on each
    // side for a plain button and 16 for the others: content of 70.2 gives 71 + 32 = 103 when
    // filled.
    return QSize(int(std::ceil(w)) + (kind_ == Kind::plain ? 16 : 32), 36);
}

void SnipButton::paintBody(QPainter& p, const KvTokens& t) {
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor c = tone();
    const QColor bg = backdrop();
    QColor ink;
    // Busy counts as on although setBusy made the button inactive; otherwise the colours would
    // fade as soon as work starts.
    const bool on = isActive() || busy_;
    if (kind_ == Kind::filled) {
        QColor fill = on ? c : mixColor(bg, c, 0.35);
        if (hoverValue() > 0 && on) fill = mixColor(fill, t.onFill(fill), 0.08 * hoverValue());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
        // Chosen from the final fill, after fading and hover, so the text suits the colour really
        // behind it.
        ink = t.onFill(fill);
    } else {
        if (kind_ == Kind::outlined) {
            p.setPen(QPen(withOpacity(c, on ? 1.0 : 0.4), 1));
            p.setBrush(hoverValue() > 0 ? withOpacity(c, 0.08 * hoverValue()) : QColor(Qt::transparent));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        } else if (hoverValue() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(c, 0.08 * hoverValue()));
            p.drawRoundedRect(r, 6, 6);
        }
        // Outlined and plain buttons have no solid fill, so the text is made readable against the
        // backdrop. This is why an owner with another background must call setBackdrop.
        ink = t.readable(c, bg);
        if (!on) ink = withOpacity(ink, 0.5);
    }
    // Drawn before the busy return below, so keyboard focus stays visible while the indicator
    // runs. On a filled button the ring uses the ink colour, since accent could merge with an
    // accent fill.
    if (keyboardFocused()) KvPaint::focusRing(p, r, 6, kind_ == Kind::filled ? t.ink : t.accent);
    if (busy_ && !keepText_) return;
    // A button still busy here keeps its text; only the icon is dropped, as the indicator stands
    // in its place.
    const KvIcon icon = busy_ ? KvIcon() : icon_;
    KvButtonContent::paint(p, QRectF(rect()), snipButtonStyle(), label_, icon, 18, 6, ink, textScale());
}

// Toolbar -----------------------------------------------------------------------------------------

SnippingToolbar::SnippingToolbar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingToolbar"));
    setFixedHeight(56);
    auto* h = new QHBoxLayout(this);
    // The extra pixel at the bottom is for the dividing line that paintEvent draws there.
    h->setContentsMargins(12, 8, 12, 9);
    h->setSpacing(8);
    close_ = new SnipButton(QStringLiteral("Cancel"), DesktopIcons::chevronLeft(), SnipButton::Kind::plain, {}, this);
    close_->setRole(KvColor::accent);
    // The page's way back.
    close_->setObjectName(QStringLiteral("pageBack"));
    h->addWidget(close_);
    h->addStretch(1);
    auto* title = snipLabel(QStringLiteral("Segment Session"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink, this);
    h->addWidget(title);
    h->addStretch(1);
    autoDetect_ = new SnipButton(QStringLiteral("Auto-detect"), KvIcon::material(kSparkleGlyph), SnipButton::Kind::plain, {}, this);
    autoDetect_->setRole(KvColor::accent);
    split_ = new SnipButton(QStringLiteral("SPLIT"), KvIcon::material(kSplitGlyph), SnipButton::Kind::plain, {}, this);
    clearAll_ = new SnipButton(QStringLiteral("Clear All"), DesktopIcons::delete_(), SnipButton::Kind::plain, {}, this);
    clearAll_->setRole(KvColor::red);
    h->addWidget(autoDetect_);
    h->addWidget(split_);
    h->addWidget(clearAll_);
    connect(close_, &SnipButton::tapped, this, &SnippingToolbar::closeRequested);
    connect(autoDetect_, &SnipButton::tapped, this, &SnippingToolbar::autoDetectRequested);
    connect(split_, &SnipButton::tapped, this, &SnippingToolbar::splitToggled);
    connect(clearAll_, &SnipButton::tapped, this, &SnippingToolbar::clearAllRequested);
}

// Auto-detect disappears while detection runs, and the split button turns into the red way out of
// split mode. Only these two change their labels, and their object names change along.
void SnippingToolbar::setInputs(const Inputs& in) {
    close_->setIcon(DesktopIcons::chevronLeft());
    autoDetect_->setVisible(in.canAutoDetect && !in.autoDetecting);
    autoDetect_->setLabel(in.isMatch ? QStringLiteral("Auto-detect periods") : QStringLiteral("Auto-detect"));
    autoDetect_->setIcon(in.isMatch ? DesktopIcons::sportscourt() : KvIcon::material(kSparkleGlyph));
    split_->setLabel(in.splitMode ? QStringLiteral("EXIT SPLIT") : QStringLiteral("SPLIT"));
    split_->setIcon(in.splitMode ? DesktopIcons::close() : KvIcon::material(kSplitGlyph));
    split_->setRole(in.splitMode ? KvColor::red : KvColor::accent);
    clearAll_->setIcon(DesktopIcons::delete_());
    clearAll_->setVisible(in.canClearAll);
}

void SnippingToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), snipPanelFill(t));
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
}

// Bottom bar --------------------------------------------------------------------------------------

SnippingBottomBar::SnippingBottomBar(QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("snippingBottomBar"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 13, 12, 12);
    // The equal spacing leaves the button row to the stretches: the note, when shown, shares spare
    // width 3 to 1 with the empty stretch, which otherwise pushes the actions to the right.
    h->setSpacing(12);
    cancel_ = new SnipButton(QStringLiteral("Cancel"), {}, SnipButton::Kind::plain, {}, this);
    cancel_->setRole(KvColor::inkMuted);
    h->addWidget(cancel_);
    note_ = KvLabel::wrapping(QString(), snipBody(500, 12), KvColor::amber, this);
    note_->setObjectName(QStringLiteral("metricsNote"));
    note_->setReadableOn(KvColor::surface);
    note_->setMaxLines(2);
    h->addWidget(note_, 3);
    h->addStretch(1);
    trim_ = new SnipButton(QStringLiteral("TRIM"), {}, SnipButton::Kind::outlined, {}, this);
    trim_->setRole(KvColor::accent);
    saveFull_ = new SnipButton(QStringLiteral("Save Full Session"), {}, SnipButton::Kind::filled, {}, this);
    forPlayer_ = new SnipButton(QStringLiteral("Apply to Player"), {}, SnipButton::Kind::filled, {}, this);
    forAll_ = new SnipButton(QStringLiteral("Apply to Everyone"), {}, SnipButton::Kind::filled, {}, this);
    for (SnipButton* b : {saveFull_, forPlayer_, forAll_}) b->setRole(KvColor::accent);
    halfToggle_ = new KvWidget(this);
    auto* th = new QHBoxLayout(halfToggle_);
    // The margin and spacing of 1 leave room for the border and the divider, which the bar paints
    // behind this widget.
    th->setContentsMargins(1, 1, 1, 1);
    th->setSpacing(1);
    keepLeft_ = new SnipButton(QStringLiteral("KEEP LEFT"), {}, SnipButton::Kind::plain, {}, halfToggle_);
    keepRight_ = new SnipButton(QStringLiteral("KEEP RIGHT"), {}, SnipButton::Kind::plain, {}, halfToggle_);
    th->addWidget(keepLeft_);
    th->addWidget(keepRight_);
    applySplit_ = new SnipButton(QStringLiteral("APPLY SPLIT"), {}, SnipButton::Kind::filled, {}, this);
    applySplit_->setRole(KvColor::accent);
    // The list type is spelled out because the pointers are of different classes, which a plain
    // braced list in a range-for cannot deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{trim_, saveFull_, forPlayer_, forAll_, halfToggle_, applySplit_}) h->addWidget(w);
    connect(cancel_, &SnipButton::tapped, this, &SnippingBottomBar::closeRequested);
    connect(trim_, &SnipButton::tapped, this, &SnippingBottomBar::trimRequested);
    connect(saveFull_, &SnipButton::tapped, this, &SnippingBottomBar::saveFullSessionRequested);
    connect(forPlayer_, &SnipButton::tapped, this, &SnippingBottomBar::storeForPlayerRequested);
    connect(forAll_, &SnipButton::tapped, this, &SnippingBottomBar::storeForAllRequested);
    connect(applySplit_, &SnipButton::tapped, this, &SnippingBottomBar::applySplitRequested);
    // These two words are the values setInputs expects back in keptHalf.
    connect(keepLeft_, &SnipButton::tapped, this, [this] { emit keptHalfChosen(QStringLiteral("left")); });
    connect(keepRight_, &SnipButton::tapped, this, [this] { emit keptHalfChosen(QStringLiteral("right")); });
    // Applies the defaults at once, which leaves only Cancel showing until the page sends real
    // inputs.
    setInputs({});
}

void SnippingBottomBar::setInputs(const Inputs& in) {
    const bool icons = KvLook::of(this).buttonIcons;
    // The split actions replace trim and the store buttons only once a marker is placed; a marker
    // at 0.0 counts. In split mode without one, the store buttons may still show, but trim may
    // not.
    const bool groupB = in.splitMode && in.splitMarker.has_value();
    trim_->setVisible(!groupB && in.canTrim && !in.splitMode && in.segmentCount == 1 && in.canCalculateMetrics);
    trim_->setIcon(icons ? KvIcon::material(kScissorsGlyph) : KvIcon());
    saveFull_->setVisible(!groupB && in.canSaveFullSession);
    forPlayer_->setVisible(!groupB && in.canStoreForPlayer);
    forPlayer_->setIcon(icons ? DesktopIcons::person() : KvIcon());
    forAll_->setVisible(!groupB && in.canStoreForAll);
    forAll_->setLabel(in.applyToAllMode ? QStringLiteral("Apply to All Players") : QStringLiteral("Apply to Everyone"));
    forAll_->setIcon(icons ? DesktopIcons::people() : KvIcon());
    saveFull_->setBusy(in.processing);
    // Text is kept only when icons are in use, so the indicator has an icon's place to take.
    forPlayer_->setBusy(in.processing, icons);
    forAll_->setBusy(in.processing, icons);
    halfToggle_->setVisible(groupB);
    applySplit_->setVisible(groupB);
    applySplit_->setIcon(icons ? KvIcon::material(kSplitGlyph) : KvIcon());
    applySplit_->setBusy(in.processing);
    // Has to come after setBusy, which has just made the button active. While processing it is
    // skipped, or it could make a busy button tappable again.
    if (!in.processing) applySplit_->setActive(in.canApplySplit);
    // Any value other than "right" counts as left, so exactly one half is always marked.
    const bool left = in.keptHalf != QLatin1String("right");
    keepLeft_->setRole(left ? KvColor::accent : KvColor::inkMuted);
    keepRight_->setRole(left ? KvColor::inkMuted : KvColor::accent);
    // The same mix as paintBody draws under the kept half; change both together, or the text's
    // contrast is worked out against the wrong colour.
    const auto kept = [](const KvTokens& t) { return mixColor(t.surface, t.accent, 0.15); };
    const auto plain = [](const KvTokens& t) { return t.surface; };
    // Each lambda has its own type, so one branch is converted to std::function to give the
    // conditional a common type.
    keepLeft_->setBackdrop(left ? std::function<QColor(const KvTokens&)>(kept) : plain);
    keepRight_->setBackdrop(left ? std::function<QColor(const KvTokens&)>(plain) : kept);
    for (SnipButton* b : {cancel_, trim_, saveFull_, forPlayer_, forAll_, applySplit_}) b->setBackdrop(plain);
    // paintBody reads this property to decide which half to tint.
    keepLeft_->setProperty("kept", left);
    keepRight_->setProperty("kept", !left);
    note_->setText(in.metricsNote);
    note_->setVisible(!in.metricsNote.isEmpty());
    halfToggle_->update();
}

// Visibility is asked relative to the bar, so the answer holds even before the bar is on screen,
// and the two halves count as hidden when their container is.
QStringList SnippingBottomBar::shownButtons() const {
    QStringList out;
    for (SnipButton* b : {cancel_, trim_, saveFull_, forPlayer_, forAll_, keepLeft_, keepRight_, applySplit_})
        if (b->isVisibleTo(this)) out << b->label();
    return out;
}

// Searches hidden buttons too, by current label: in applyToAllMode "Apply to Everyone" finds
// nothing and returns null.
SnipButton* SnippingBottomBar::button(const QString& label) const {
    for (SnipButton* b : {cancel_, trim_, saveFull_, forPlayer_, forAll_, keepLeft_, keepRight_, applySplit_})
        if (b->label() == label) return b;
    return nullptr;
}

QString SnippingBottomBar::noteText() const { return note_->isVisibleTo(this) ? note_->text() : QString(); }

void SnippingBottomBar::paintBody(QPainter& p, const KvTokens& t) {
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
    if (halfToggle_->isVisible()) {
        const QRectF box = QRectF(halfToggle_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool left = keepLeft_->property("kept").toBool();
        // The halves' geometry is relative to their container, so it is shifted into the bar's
        // coordinates: a half at x = 1 in a container at x = 200 is tinted from 201.
        const QRectF kept = QRectF(left ? keepLeft_->geometry() : keepRight_->geometry()).translated(halfToggle_->pos());
        p.setPen(Qt::NoPen);
        p.setBrush(mixColor(t.surface, t.accent, 0.15));
        p.drawRoundedRect(kept, 5, 5);
        p.setPen(QPen(t.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 6, 6);
        // The middle of the one-pixel gap between the halves: with the right half starting at 102
        // in the container, the line runs at 101.5, the centre of pixel 101.
        const double x = keepRight_->geometry().left() + halfToggle_->x() - 0.5;
        p.drawLine(QPointF(x, box.center().y() - 16), QPointF(x, box.center().y() + 16));
    }
}

} // namespace kv
