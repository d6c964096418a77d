/*
 * Draws a folding header whose state lives in a tween: setFolded drives it, and painting reads the
 * chevron's angle from it. The header doesn't fold itself on a tap, so the owner has to call
 * setFolded.
 */
#include "app/pages/sessions/desktop/components/collapsible_section_header.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {

TextStyle sectionHeaderTitleStyle() { return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.2}); }
TextStyle sectionHeaderCountStyle() {
    return KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}});
}

} // namespace

CollapsibleSectionHeader::CollapsibleSectionHeader(QString title, std::optional<int> count, QWidget* parent)
    : KvButtonBase(parent), title_(std::move(title)), count_(count), turn_(new KvTween(this, 150)) {
    setObjectName(QStringLiteral("collapsibleHeader:") + title_);
    setAccessibleName(title_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The target is set before finish(), so that without animation the tween is completed towards the
// new state.
void CollapsibleSectionHeader::setFolded(bool folded, bool animate) {
    turn_->setOn(folded);
    if (!animate) turn_->finish();
}

// The tween is the one record of the state; there is no second flag to keep in step.
bool CollapsibleSectionHeader::isFolded() const { return turn_->isOn(); }

// Painter angles grow clockwise, so the minus turns the chevron from down to right: a tween value
// of 0.5 gives -45.
double CollapsibleSectionHeader::chevronAngle() const { return -90.0 * turn_->value(); }

// Starts with 22 pixels for the chevron. A title 80 wide gives 106, and a count 7 wide raises it
// to 131.
QSize CollapsibleSectionHeader::sizeHint() const {
    const KvText::Options o{.textScale = textScale()};
    double w = 22 + KvText::measure(sectionHeaderTitleStyle(), title_, KvText::kUnbounded, o).width() + 4;
    if (count_)
        w += 18 + KvText::measure(sectionHeaderCountStyle(), numToString(static_cast<long long>(*count_)), KvText::kUnbounded, o).width();
    return QSize(int(std::ceil(w)), 30);
}

void CollapsibleSectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    const KvText::Options o{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .textScale = textScale()};
    p.save();
    // Moves the origin to the icon's centre so it turns about its own middle; the restore below
    // keeps the texts upright.
    p.translate(8, height() / 2.0);
    p.rotate(chevronAngle());
    paintKvIcon(p, QRectF(-8, -8, 16, 16), KvIcon::material(MaterialIcons::expandMore), 16, t.readable(t.inkSubtle, t.surface, 3.0));
    p.restore();
    double x = 22;
    // Draws a text and moves x past it: a title 80 wide gets 81 pixels, so the next text starts at
    // 22 + 81 + 6 = 109.
    const auto text = [&](const TextStyle& style, const QString& s, const QColor& c) {
        const double w = std::ceil(KvText::measure(style, s, KvText::kUnbounded, o).width()) + 1;
        KvText::draw(p, QRectF(x, 0, w, height()), style.copyWith({.color = c}), s, o);
        x += w + 6;
    };
    text(sectionHeaderTitleStyle(), title_, t.readable(t.inkSubtle, t.surface));
    // A count of zero is still drawn; just a missing one leaves out the dot and number.
    if (count_) {
        text(sectionHeaderTitleStyle(), QStringLiteral("·"), t.readable(t.lineStrong, t.surface));
        text(sectionHeaderCountStyle(), numToString(static_cast<long long>(*count_)), t.readable(*count_ > 0 ? t.ink : t.inkMuted, t.surface));
    }
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 3, t.accent);
}

} // namespace kv
