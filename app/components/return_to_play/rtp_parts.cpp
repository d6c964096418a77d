/*
 * Maps return-to-play stages to colours, icons and guideline texts, and implements the painted
 * widgets that go with them. Boxes, icons and buttons store a tone as a role and resolve it
 * through the current theme tokens, so a theme change needs no new tone. A tint box recolours its
 * registered labels against its fill, while an icon looks up the box around it when it paints. The
 * action button places a shrinking label and a spinner by hand and recolours both when its busy
 * state, enabled state or theme changes.
 */
#include "app/components/return_to_play/rtp_parts.h"

#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_paint.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/json.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

KvColor rtpStageColor(RTPStage stage) {
    switch (stage) {
    case RTPStage::injured:
    case RTPStage::rest: return KvColor::red;
    case RTPStage::activeRecovery:
    case RTPStage::partialTraining: return KvColor::amber;
    case RTPStage::fullTraining: return KvColor::green;
    case RTPStage::returnToPlay:
    case RTPStage::monitoring: return KvColor::accent;
    }
    // The switch has no default, so a compiler that checks enum switches can point out a stage
    // without a case. This return serves values outside the enumerators.
    return KvColor::accent;
}

KvColor rtpProgressColor(double percent) {
    if (percent < 75) return KvColor::amber;
    if (percent < 100) return KvColor::green;
    return KvColor::accent;
}

char32_t rtpStageIcon(RTPStage stage) {
    switch (stage) {
    case RTPStage::injured: return RtpIcons::hospital;
    case RTPStage::rest: return RtpIcons::bed;
    case RTPStage::activeRecovery: return RtpIcons::walk;
    case RTPStage::partialTraining: return RtpIcons::dumbbell;
    case RTPStage::fullTraining: return RtpIcons::football;
    case RTPStage::returnToPlay: return RtpIcons::celebration;
    case RTPStage::monitoring: return RtpIcons::eye;
    }
    return RtpIcons::hospital;
}

// The key must name a text entry; targetLoadPercent is a number and is read by rtpTargetShare().
QString rtpGuideline(RTPStage stage, const char* key) {
    const Json& g = rtpStageGuidelines().at(stage);
    return QString::fromStdString(g.at(key).get<std::string>());
}

double rtpTargetShare(RTPStage stage) { return rtpStageGuidelines().at(stage).at("targetLoadPercent").get<double>(); }

QString rtpTargetLoadText(RTPStage stage) {
    // Rounding matters because a product can fall just short of the whole number: 0.29 * 100 is
    // slightly below 29 in floating point, and cutting it off would show 28.
    return QString::number(std::llround(rtpTargetShare(stage) * 100)) + QStringLiteral("% of normal");
}

// At either end there is no further stage and the same one comes back, so a caller has to compare
// the two to see whether there was a move.
RTPStage rtpNextStage(RTPStage stage) { return nextRTPStage(stage).value_or(stage); }
RTPStage rtpPreviousStage(RTPStage stage) { return previousRTPStage(stage).value_or(stage); }

// ---- RtpTintBox

RtpTintBox::RtpTintBox(std::optional<KvColor> tone, KvColor base, QWidget* parent) : KvWidget(parent), tone_(tone), base_(base) {}

void RtpTintBox::setTone(std::optional<KvColor> tone) {
    tone_ = tone;
    // The fill depends on the tone, so the labels' colours have to be worked out again along with
    // the repaint.
    themeChanged();
}

QColor RtpTintBox::fillColor() const {
    const KvTokens& t = tokens();
    const QColor base = t.color(base_);
    // The tone is blended into the base here and not painted over it, so labels and icons can be
    // checked for contrast against one resulting colour.
    return tone_ ? mixColor(base, t.color(*tone_), opacity_) : base;
}

QColor RtpTintBox::borderColor() const {
    const KvTokens& t = tokens();
    return tone_ ? withOpacity(t.color(*tone_), 0.45) : t.lineStrong;
}

// The label is kept as a plain pointer and used again at each tone or theme change, so it must
// stay alive for as long as the box can get one.
void RtpTintBox::keepReadable(KvLabel* label, KvColor role) {
    // Drops an earlier entry for the same label, so a second call changes its role instead of
    // leaving two entries that compete.
    labels_.removeIf([label](const QPair<KvLabel*, KvColor>& e) { return e.first == label; });
    labels_.append({label, role});
    label->setFixedColor(tokens().readable(tokens().color(role), fillColor()));
}

void RtpTintBox::themeChanged() {
    const KvTokens& t = tokens();
    const QColor fill = fillColor();
    for (const auto& [label, role] : labels_) label->setFixedColor(t.readable(t.color(role), fill));
    update();
}

void RtpTintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()), radius_, fillColor(), border_ ? borderColor() : QColor(Qt::transparent));
}

// ---- RtpIcon

RtpIcon::RtpIcon(char32_t icon, double size, KvColor tone, QWidget* parent) : KvWidget(parent), icon_(icon), size_(size), tone_(tone) {
    setFixedSize(sizeHint());
}

void RtpIcon::setIcon(char32_t icon) {
    icon_ = icon;
    update();
}

void RtpIcon::setTone(KvColor tone) {
    tone_ = tone;
    update();
}

// Walks up the parents to the nearest RtpTintBox and takes its fill as the background; without one
// the page background counts. The icon keeps no copy of the fill, so each paint uses the box's
// present one.
QColor RtpIcon::shownColor() const {
    const KvTokens& t = tokens();
    QColor fill = t.background;
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* box = qobject_cast<const RtpTintBox*>(w)) {
            fill = box->fillColor();
            break;
        }
    return t.readable(t.color(tone_), fill, 3.2);
}

QSize RtpIcon::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void RtpIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintKvIcon(p, QRectF(rect()), KvIcon::material(icon_), size_, shownColor());
}

// ---- OneLineLabel

OneLineLabel::OneLineLabel(const QString& text, const TextStyle& style, QWidget* parent) : KvWidget(parent), text_(text), style_(style) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void OneLineLabel::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void OneLineLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

// Measured without a width limit, so the result does not depend on the widget's present size;
// scale() relies on that.
double OneLineLabel::naturalWidth() const { return KvText::measure(style_, text_, KvText::kUnbounded, {.textScale = textScale()}).width(); }

double OneLineLabel::scale() const {
    const double natural = naturalWidth();
    // Half the natural width gives 0.5. Empty text gives 1, which avoids a division by zero, and
    // the floor of 0.01 keeps the font size above zero when the widget has no width.
    return natural <= width() || natural <= 0 ? 1.0 : std::max(0.01, width() / natural);
}

QSize OneLineLabel::sizeHint() const {
    return QSize(int(std::ceil(naturalWidth())), int(std::ceil(KvText::lineHeight(style_, textScale()))));
}

// The width of 1 lets a layout squeeze the label below its text, and scale() then takes up the
// difference. The height stays that of the unscaled line.
QSize OneLineLabel::minimumSizeHint() const { return QSize(1, sizeHint().height()); }

void OneLineLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TextStyle s = style_;
    const double k = scale();
    s.fontSize = style_.sizeOr() * k;
    s.color = color_.isValid() ? color_ : tokens().ink;
    // Measured again at the reduced font size, since the width of the text need not shrink by
    // exactly k; the centring below uses this result.
    const QSizeF size = KvText::measure(s, text_, KvText::kUnbounded, {.textScale = textScale()});
    const QRectF r((width() - size.width()) / 2, (height() - size.height()) / 2, size.width() + 1, size.height());
    KvText::draw(p, r, s, text_, {.textScale = textScale()});
}

// ---- RtpActionButton

namespace {
constexpr double kRtpButtonIcon = 18;
constexpr double kRtpButtonGap = 8;
} // namespace

RtpActionButton::RtpActionButton(const QString& label, char32_t icon, KvColor tone, Look look, QWidget* parent)
    : KvButtonBase(parent), idleLabel_(label), icon_(icon), tone_(tone), look_(look),
      label_(new OneLineLabel(label, KvTheme::sans(14, 600), this)), spinner_(new AdaptiveLoadingIndicator({}, {}, this)) {
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    spinner_->setStrokeWidth(2);
    spinner_->hide();
    // Gives the label and the spinner their first colours.
    themeChanged();
}

QString RtpActionButton::label() const { return label_->text(); }

// Leaving the busy state brings back idleLabel_, which also stays up while busy if busyLabel is
// empty. busy_ is set first because isActive() reads it, and place() follows the text change
// because the new text may have another width.
void RtpActionButton::setBusy(bool busy, const QString& busyLabel) {
    busy_ = busy;
    label_->setText(busy && !busyLabel.isEmpty() ? busyLabel : idleLabel_);
    setAccessibleName(label_->text());
    spinner_->setVisible(busy);
    syncEnabled();
    place();
    themeChanged();
}

QColor RtpActionButton::fillColor() const {
    const KvTokens& t = tokens();
    // Checked before the enabled state, so a disabled outlined button stays unfilled and is dimmed
    // by its border and content alone.
    if (look_ == Look::outlined) return Qt::transparent;
    if (!isEnabled()) return t.lineStrong;
    const QColor tone = t.color(tone_);
    return hovered() ? withOpacity(tone, 0.9) : tone;
}

QColor RtpActionButton::contentColor() const {
    const KvTokens& t = tokens();
    if (!isEnabled()) return t.inkSubtle;
    if (look_ == Look::outlined) return t.readable(t.color(tone_), t.background);
    return t.onFill(t.color(tone_));
}

QSize RtpActionButton::sizeHint() const {
    const QSize l = label_->sizeHint();
    // The width adds an 18 px icon, an 8 px gap and 32 px for the sides, so a 100 px label asks
    // for 158. A 20 px line would give a height of 42 and is raised to 44.
    return QSize(int(std::ceil(l.width() + kRtpButtonIcon + kRtpButtonGap + 32)), std::max(44, l.height() + 22));
}

QSize RtpActionButton::minimumSizeHint() const { return QSize(int(kRtpButtonIcon + 24), sizeHint().height()); }

// Centres icon and label as one group with at least 12 px at each side. At a width of 200 the
// label has room for 150; a 100 px label makes a group of 126 that starts at x = 37. A label wider
// than the room gets just the room and scales its text down.
void RtpActionButton::place() {
    const QSize l = label_->sizeHint();
    const double room = std::max(1.0, width() - 24 - kRtpButtonIcon - kRtpButtonGap);
    const double lw = std::min<double>(l.width(), room);
    const double total = kRtpButtonIcon + kRtpButtonGap + lw;
    const double x = (width() - total) / 2;
    spinner_->setGeometry(int(x), int((height() - kRtpButtonIcon) / 2), int(kRtpButtonIcon), int(kRtpButtonIcon));
    label_->setGeometry(int(x + kRtpButtonIcon + kRtpButtonGap), (height() - l.height()) / 2, int(std::ceil(lw)), l.height());
}

void RtpActionButton::resizeEvent(QResizeEvent*) { place(); }

void RtpActionButton::changeEvent(QEvent* e) {
    KvButtonBase::changeEvent(e);
    // The content colour depends on the enabled state, which can change without a theme change.
    if (e->type() == QEvent::EnabledChange) themeChanged();
}

void RtpActionButton::themeChanged() {
    label_->setColor(contentColor());
    spinner_->setColor(contentColor());
    update();
}

void RtpActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const KvTokens& t = tokens();
    const QColor border = look_ == Look::outlined ? (isEnabled() ? t.color(tone_) : t.lineStrong) : QColor(Qt::transparent);
    KvPaint::box(p, r, 10, fillColor(), border, 1.5);
    if (keyboardFocused()) KvPaint::focusRing(p, r, 10, t.accent);
    // Placed from the label's position, the icon lands where place() puts the spinner, so it is
    // left out while the spinner shows.
    if (!busy_) paintKvIcon(p, QRectF(label_->x() - kRtpButtonGap - kRtpButtonIcon, (height() - kRtpButtonIcon) / 2, kRtpButtonIcon, kRtpButtonIcon),
                            KvIcon::material(icon_), kRtpButtonIcon, contentColor());
}

} // namespace kv
