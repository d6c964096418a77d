/*
 * Paints a titled box that acts as a collapsible section when it is given a toggle callback and as
 * a plain header when it is not. A click on the header runs the callback but leaves the collapsed
 * flag alone; the new state comes in through setCollapsed, which changes the height and the
 * chevron.
 */
#include "app/pages/sessions/desktop/components/session_section_stand_in.h"

#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

namespace {

constexpr int kStandInHeader = 44;
constexpr int kStandInBody = 56;

TextStyle standInTitleStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.4}); }

} // namespace

SessionSectionStandIn::SessionSectionStandIn(const QString& title, std::function<void()> onToggle, bool isCollapsed,
                                             QWidget* parent)
    : KvTapWidget(parent), title_(title), onToggle_(std::move(onToggle)), collapsed_(isCollapsed) {
    setObjectName(QStringLiteral("sectionStandIn"));
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onToggle_) {
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &KvButtonBase::clicked, this, [this] { onToggle_(); });
    } else {
        setClickable(false);
    }
}

bool SessionSectionStandIn::hitButton(const QPoint& pos) const {
    // The base class would accept the whole widget; the height test keeps clicks in the expanded
    // body from toggling.
    return onToggle_ && pos.y() <= kStandInHeader && KvTapWidget::hitButton(pos);
}

void SessionSectionStandIn::setCollapsed(bool collapsed) {
    if (collapsed_ == collapsed) return;
    collapsed_ = collapsed;
    // The vertical policy is Fixed, so the layout must ask for the size hint again or the old
    // height would stay.
    updateGeometry();
    update();
}

QSize SessionSectionStandIn::sizeHint() const {
    const QSizeF text = KvText::measure(standInTitleStyle(), title_, KvText::kUnbounded, {.textScale = textScale()});
    // The height is 44 when collapsed or without a toggle, and 44 + 56 = 100 when expanded. The 64
    // covers the 56 that paintEvent takes off the title's width plus 8 to spare, so at this width
    // the title is not cut short.
    return QSize(int(text.width()) + 64, kStandInHeader + (collapsed_ || !onToggle_ ? 0 : kStandInBody));
}

void SessionSectionStandIn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    KvPaint::box(p, r, 4, t.background, mixColor(t.line, t.lineStrong, onToggle_ ? hoverValue() : 0.0));
    TextStyle title = standInTitleStyle();
    title.color = t.inkMuted;
    KvText::draw(p, QRectF(16, 0, width() - 56, kStandInHeader), title, title_,
                 {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = textScale()});
    if (onToggle_)
        paintKvIcon(p, QRectF(width() - 36, (kStandInHeader - 20) / 2.0, 20, 20),
                    collapsed_ ? DesktopIcons::chevronDown() : DesktopIcons::chevronUp(), 18, t.inkMuted);
    // The separator belongs to the expanded state, where there is a body below the header.
    if (!collapsed_ && onToggle_) KvPaint::hline(p, 1, width() - 1, kStandInHeader, t.line);
    if (keyboardFocused()) KvPaint::focusRing(p, QRectF(rect()), 4, t.accent);
}

} // namespace kv
