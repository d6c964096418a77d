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

TextStyle lookButtonText(bool macOS) { return KvTheme::sansStyle({.fontSize = macOS ? 13.0 : 14.0, .fontWeight = 500}); }

} // namespace

QWidget* podLookPanel(bool macOS, QWidget* child, bool rightBorder, bool leftBorder) {
    if (macOS) return new MacOSTranslucentPanel(child, rightBorder, leftBorder);
    return new WindowsMicaPanel(child, rightBorder, leftBorder);
}

QWidget* podLookHoverItem(bool macOS, QWidget* child, bool selected, std::function<void()> tap, double radius) {
    if (macOS) {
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

QWidget* podLookSectionHeader(bool macOS, const QString& title) {
    if (macOS) return new MacOSSectionHeader(title);
    return new WindowsSectionHeader(title);
}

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
        QObject::connect(a, &QAction::triggered, anchor, [onChoose, value = e.value] {
            if (onChoose) onChoose(value);
        });
    }
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 2)));
    return menu;
}

KvTileButton* podPanelDangerButton(KvIcon icon, const QString& label, bool macOS, QWidget* parent) {
    auto* b = new KvTileButton(KvTileLooks::bare(), parent);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setSizeHint([icon, label, macOS](const KvTileButton& b) {
        return QSize(int(KvButtonContent::width(&b, lookButtonText(macOS), label, icon, 16, 8)) + 32, 36);
    });
    b->setPainter([icon, label, macOS](QPainter& p, const KvTileButton& b) {
        const KvTokens& t = b.tokens();
        const QColor panel = macOS ? MacOSStyling::getPanelBackground(&b) : WindowsStyling::getMicaBackground(&b);
        const double a = 0.10 + 0.06 * b.hoverValue();
        const QColor under(int(t.red.red() * a + panel.red() * (1 - a)), int(t.red.green() * a + panel.green() * (1 - a)),
                           int(t.red.blue() * a + panel.blue() * (1 - a)));
        QColor fill = t.red;
        fill.setAlphaF(a);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(b.rect()), 6, 6);
        KvButtonContent::paint(p, QRectF(b.rect()), lookButtonText(macOS), label, icon, 16, 8, t.readable(t.red, under, 5.5), b.textScale());
    });
    return b;
}

PodMenuButton::PodMenuButton(KvIcon icon, QString label, bool macOS, QWidget* parent)
    : KvButtonBase(parent), icon_(icon), label_(std::move(label)), macOS_(macOS) {
    trackHover(macOS ? 100 : 83);
    setFixedHeight(30);
    connect(this, &KvButtonBase::partTapped, this, [this] {
        if (onArrow) onArrow();
    });
}

void PodMenuButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

void PodMenuButton::setDirection(bool ascending) {
    hasDirection_ = true;
    ascending_ = ascending;
    updateGeometry();
    update();
}

QRect PodMenuButton::arrowRect() const {
    if (!hasDirection_) return {};
    return QRect(width() - 44, 0, 22, height());
}

int PodMenuButton::partAt(const QPoint& pos) const { return hasDirection_ && arrowRect().contains(pos) ? 0 : -1; }

QSize PodMenuButton::sizeHint() const {
    const double w = KvButtonContent::width(this, lookButtonText(macOS_), label_, icon_, 16, 6);
    return QSize(int(w) + (hasDirection_ ? 62 : 40), 30);
}

void PodMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvTokens& t = tokens();
    QColor hover = t.raised;
    hover.setAlphaF(hoverValue());
    p.setPen(Qt::NoPen);
    p.setBrush(hover);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const double right = hasDirection_ ? 44 : 22;
    KvButtonContent::paint(p, QRectF(rect()).adjusted(8, 0, -right, 0), lookButtonText(macOS_), label_, icon_, 16, 6, t.ink,
                           textScale());
    if (hasDirection_) {
        const QRectF a = arrowRect();
        paintKvIcon(p, QRectF(a.center().x() - 7, a.center().y() - 7, 14, 14),
                    ascending_ ? DesktopIcons::chevronUp(macOS_) : DesktopIcons::chevronDown(macOS_), 14, t.accent);
    }
    paintKvIcon(p, QRectF(width() - 20, height() / 2.0 - 6, 12, 12), DesktopIcons::chevronDown(macOS_), 12, t.inkMuted);
}

} // namespace kv
