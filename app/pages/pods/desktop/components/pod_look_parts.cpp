/*
 * Picks the macOS or Windows version of a part from KvLook, and draws two buttons whose font size
 * follows it. The look is read when a part is made, so a panel, hover item or header keeps the
 * kind it was built with. Both buttons measure and paint their content with the same font, icon
 * size and gap, so the size hint fits what is drawn. PodMenuButton tells its arrow from the rest
 * of its area through partAt.
 */
#include "app/pages/pods/desktop/components/pod_look_parts.h"

#include "app/components/kv_tile_button.h"

#include "app/design_system/desktop_icons.h"
#include "app/design_system/desktop_styling.h"
#include "app/theme/kv/kv_theme.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace kv {

namespace {

TextStyle lookButtonText(const QWidget* w) { return KvTheme::sansStyle({.fontSize = KvLook::of(w).controlText, .fontWeight = 500}); }


} // namespace

QWidget* podLookPanel(QWidget* child, bool rightBorder, bool leftBorder) {
    if (KvLook::of(child).isMacOS()) return new MacOSTranslucentPanel(child, rightBorder, leftBorder);
    return new WindowsMicaPanel(child, rightBorder, leftBorder);
}

// Both branches skip the connection when tap is empty, since calling an empty std::function
// throws. The item is also the connection's context, so the callback ends with it.
QWidget* podLookHoverItem(QWidget* child, bool selected, std::function<void()> tap, double radius) {
    if (KvLook::of(child).isMacOS()) {
        auto* item = new MacOSHoverItem(child, selected, std::nullopt, radius);
        if (tap) {
            QObject::connect(item, &MacOSHoverItem::tapped, item, std::move(tap));
        }
        return item;
    }
    auto* item = new WindowsHoverItem(child, selected, radius);
    if (tap) {
        QObject::connect(item, &WindowsHoverItem::tapped, item, std::move(tap));
    }
    return item;
}

QWidget* podLookSectionHeader(const QString& title) {
    if (KvLook::of(nullptr).isMacOS()) return new MacOSSectionHeader(title);
    return new WindowsSectionHeader(title);
}

// current is matched against the value, not the label; without a match no entry is checked. The
// menu deletes itself on closing, so a caller that keeps the returned pointer needs a QPointer.
QMenu* openPodChoiceMenu(QWidget* anchor, const std::vector<PodMenuEntry>& entries, const QString& current,
                         std::function<void(const QString&)> onChoose) {
    auto* menu = new QMenu(anchor);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PodMenuEntry& e : entries) {
        QAction* a = menu->addAction(e.label);
        a->setData(e.value);
        a->setCheckable(true);
        a->setChecked(e.value == current);
        QFont f = a->font();
        f.setWeight(e.value == current ? QFont::DemiBold : QFont::Normal);
        a->setFont(f);
        // onChoose and the value are copied because the menu is used after this call has returned.
        QObject::connect(a, &QAction::triggered, anchor, [onChoose, value = e.value] {
            if (onChoose) onChoose(value);
        });
    }
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    return menu;
}

KvTileButton* podPanelDangerButton(KvIcon icon, const QString& label, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint([icon, label](const KvTileButton& b) {
        return QSize(int(KvButtonContent::width(&b, lookButtonText(&b), label, icon, 16, 8)) + 32, 36);
    });
    b->setPainter([icon, label](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor panel = KvLook::of(&b).panelFill;
        // The fill goes from 10% red at rest to 16% at full hover. under is the opaque colour this
        // gives over the panel, needed to choose a readable text colour: a red channel of 200 over
        // 240 gives 20 + 216 = 236 at rest.
        const double a = 0.10 + 0.06 * b.hoverValue();
        const QColor under(int(t.red.red() * a + panel.red() * (1 - a)), int(t.red.green() * a + panel.green() * (1 - a)),
                           int(t.red.blue() * a + panel.blue() * (1 - a)));
        QColor fill = t.red;
        fill.setAlphaF(a);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(b.rect()), 6, 6);
        KvButtonContent::paint(p, QRectF(b.rect()), lookButtonText(&b), label, icon, 16, 8, t.readable(t.red, under, 5.5), b.textScale());
    });
    return b;
}

PodMenuButton::PodMenuButton(KvIcon icon, QString label, QWidget* parent)
    : KvButtonBase(parent), icon_(icon), label_(std::move(label)) {
    trackHover(KvLook::of(this).hoverMs);
    setFixedHeight(30);
    connect(this, &KvButtonBase::partTapped, this, &PodMenuButton::arrowTapped);
}

void PodMenuButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

// Once called, the arrow stays, as nothing sets hasDirection_ back. The size hint grows by the
// arrow's 22 px, so the layout has to be told.
void PodMenuButton::setDirection(bool ascending) {
    hasDirection_ = true;
    ascending_ = ascending;
    updateGeometry();
    update();
}

// Empty until setDirection is called. At a width of 100 the arrow covers x from 56 to 78, and the
// menu chevron is painted from 80 to 92.
QRect PodMenuButton::arrowRect() const {
    if (!hasDirection_) return {};
    return QRect(width() - 44, 0, 22, height());
}

int PodMenuButton::partAt(const QPoint& pos) const { return hasDirection_ && arrowRect().contains(pos) ? 0 : -1; }

// paintBody keeps 8 px free on the left and 22 on the right, or 44 with the arrow. Adding 40 or 62
// leaves 10 px to spare, which also covers the fraction int() cuts off.
QSize PodMenuButton::sizeHint() const {
    const double w = KvButtonContent::width(this, lookButtonText(this), label_, icon_, 16, 6);
    return QSize(int(w) + (hasDirection_ ? 62 : 40), 30);
}

void PodMenuButton::paintBody(QPainter& p, const KvTokens& t) {
    QColor hover = t.raised;
    hover.setAlphaF(hoverValue());
    p.setPen(Qt::NoPen);
    p.setBrush(hover);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const double right = hasDirection_ ? 44 : 22;
    KvButtonContent::paint(p, QRectF(rect()).adjusted(8, 0, -right, 0), lookButtonText(this), label_, icon_, 16, 6, t.ink,
                           textScale());
    if (hasDirection_) {
        const QRectF a = arrowRect();
        paintKvIcon(p, QRectF(a.center().x() - 7, a.center().y() - 7, 14, 14),
                    ascending_ ? DesktopIcons::chevronUp() : DesktopIcons::chevronDown(), 14, t.accent);
    }
    paintKvIcon(p, QRectF(width() - 20, height() / 2.0 - 6, 12, 12), DesktopIcons::chevronDown(), 12, t.inkMuted);
}

} // namespace kv
