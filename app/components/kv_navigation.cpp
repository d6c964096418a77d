/*
 * Implements the admin console's navigation in two forms: a vertical icon rail with square slots
 * and a bottom tab bar, both fed from lists of KvNavItem. A click travels through a KvNavHandler
 * callback: the sidebar hands its handler to the slots it creates, while the tab bar calls its own
 * after finding the slot under the pointer. The selected id is compared at construction for the
 * rail and at paint time for the tab bar; neither widget changes its selection after a click, so
 * showing a new one takes a new widget.
 */
#include "app/components/kv_navigation.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {
TextStyle glyphStyle() { return KvTheme::monoStyle({.fontSize = 18, .fontWeight = 700, .height = 1.0}); }
} // namespace

QList<KvNavItem> kvAdminNavItems() {
    // Values follow the field order id, glyph, icon, label, path. Where the icon is left empty the
    // glyph is drawn; Email and Settings have an icon, which takes precedence.
    return {
        {KvNavId::adminDashboard, QStringLiteral("\u25F0"), {}, QStringLiteral("Dashboard"), QStringLiteral("/admin")},
        {KvNavId::adminUsers, QStringLiteral("\u25C9"), {}, QStringLiteral("Users"), QStringLiteral("/admin/users")},
        {KvNavId::adminAccounts, QStringLiteral("\u25A3"), {}, QStringLiteral("Accounts"), QStringLiteral("/admin/accounts")},
        {KvNavId::adminOversight, QStringLiteral("\u232C"), {}, QStringLiteral("Oversight"), QStringLiteral("/admin/oversight")},
        {KvNavId::adminPods, QStringLiteral("\u23E3"), {}, QStringLiteral("Pods"), QStringLiteral("/admin/pods")},
        {KvNavId::adminEmail, QStringLiteral("\u2709"), KvIcon::svg(QStringLiteral("mail_24_regular"), MaterialIcons::mailOutline),
         QStringLiteral("Email"), QStringLiteral("/admin/email")},
        {KvNavId::adminSettings, QStringLiteral("\u2699"), KvIcon::svg(QStringLiteral("settings_24_regular"), MaterialIcons::settings),
         QStringLiteral("Settings"), QStringLiteral("/admin/settings")},
        {KvNavId::adminProfile, QStringLiteral("\u25D0"), {}, QStringLiteral("Profile"), QStringLiteral("/admin/profile")},
    };
}

// Filters the full list, so order, labels and paths stay in step with it. Oversight, Pods and
// Email are left out, and a new entry appears here once its id is added to the test.
QList<KvNavItem> kvAdminTabItems() {
    QList<KvNavItem> tabs;
    for (const KvNavItem& i : kvAdminNavItems())
        if (i.id == KvNavId::adminDashboard || i.id == KvNavId::adminUsers || i.id == KvNavId::adminAccounts ||
            i.id == KvNavId::adminSettings || i.id == KvNavId::adminProfile)
            tabs << i;
    return tabs;
}

// KvNavGlyph

KvNavGlyph::KvNavGlyph(const KvNavItem& item, KvColor color, QWidget* parent) : KvWidget(parent), item_(item), color_(color) {
    // Lets mouse events through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvNavGlyph::setColorRole(KvColor color) {
    color_ = color;
    update();
}

// Static so that slots and tabs can draw an entry inside their own paintEvent without a child
// widget. The icon is preferred and the text glyph is the fallback.
void KvNavGlyph::paint(QPainter& p, const QRectF& box, const KvNavItem& item, const QColor& color) {
    if (!item.icon.isNull()) {
        paintKvIcon(p, box, item.icon, 18, color);
        return;
    }
    KvText::draw(p, box, glyphStyle().copyWith({.color = color}), item.glyph, {.alignment = Qt::AlignCenter});
}

void KvNavGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), item_, tokens().color(color_));
}

// KvNavSlot

KvNavSlot::KvNavSlot(const KvNavItem& item, bool selected, int badge, KvNavHandler onTap, QWidget* parent)
    : KvWidget(parent), item_(item), selected_(selected), badge_(badge), onTap_(std::move(onTap)), tooltip_(new QTimer(this)) {
    setAccessibleName(item.label);
    trackHover(0);
    setClickable(true);
    setFixedSize(48, 48);
    // One shot per hover: the tooltip waits 350 ms from the pointer's entry and is not repeated.
    tooltip_->setSingleShot(true);
    tooltip_->setInterval(350);
    connect(tooltip_, &QTimer::timeout, this, [this] {
        // Hover is tested again at the timeout. The position is to the right of the slot, near its
        // vertical middle.
        if (hovered()) QToolTip::showText(mapToGlobal(QPoint(width() + 6, height() / 2 - 10)), item_.label, this);
    });
}

// Caps the text so that it stays short: 0 or less gives none, 7 gives "7", 10 and 250 both give
// "9+".
QString KvNavSlot::badgeTextFor(int count) {
    if (count <= 0) return {};
    return count < 10 ? QString::number(count) : QStringLiteral("9+");
}

QString KvNavSlot::badgeText() const { return badgeTextFor(badge_); }

// Leaving must do both steps: stop cancels a tooltip still pending, hideText takes down one
// already visible.
void KvNavSlot::hoverChanged() {
    if (hovered()) tooltip_->start();
    else {
        tooltip_->stop();
        QToolTip::hideText();
    }
}

void KvNavSlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    const QRectF r = rect();
    if (selected_) KvPaint::box(p, r, 8, t.background, t.lineStrong);
    // Drawn after the selection box so the tint shows on selected slots too; a press (0.1) takes
    // precedence over plain hover (0.04).
    if (down_ || hovered()) KvPaint::box(p, r, 8, withOpacity(t.ink, down_ ? 0.1 : 0.04));
    KvNavGlyph::paint(p, r, item_, selected_ ? t.accent : t.inkMuted);
    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const TextStyle bs = KvTheme::monoStyle({.fontSize = 9, .fontWeight = 800, .height = 1.0});
        // At least 14 wide, otherwise the text plus 6: a text 12 wide gives 18. Subtracting w from
        // the right keeps the right edge fixed at 40 of 48.
        const double w = std::max(14.0, KvText::measure(bs, badge).width() + 6);
        const QRectF b(width() - 8 - w, 8, w, 14);
        p.fillRect(b, t.accent);
        KvText::draw(p, b, bs.copyWith({.color = t.onAccent()}), badge, {.alignment = Qt::AlignCenter});
    }
}

void KvNavSlot::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        down_ = true;
        update();
    }
}

void KvNavSlot::mouseReleaseEvent(QMouseEvent* e) {
    // Ignores a release whose press this slot did not record.
    if (!down_) return;
    down_ = false;
    update();
    // Releasing outside the slot cancels the click. The pressed state is already cleared by now,
    // so the handler runs last, and an empty handler is skipped because calling it would throw.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_(item_);
}

// KvSidebar

namespace {

// The accent square with the "KV" mark at the top of the rail.
class Wordmark : public KvWidget {
public:
    explicit Wordmark(QWidget* parent) : KvWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.accent);
        KvText::draw(p, rect(), KvTheme::monoStyle({.fontSize = 14, .fontWeight = 900, .color = t.onAccent(), .letterSpacing = -0.5, .height = 1.0}),
                     QStringLiteral("KV"), {.alignment = Qt::AlignCenter});
    }
};

// The square with the avatar text at the foot of the rail; the text is upper-cased once, for both
// drawing and the accessible name.
class AvatarTile : public KvWidget {
public:
    AvatarTile(const QString& text, QWidget* parent) : KvWidget(parent), text_(text.toUpper()) {
        setFixedSize(48, 48);
        setAccessibleName(text_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        KvPaint::box(p, rect(), 8, t.raised2, t.lineStrong);
        KvText::draw(p, rect(), KvTheme::monoStyle({.fontSize = 11, .fontWeight = 800, .color = t.ink, .letterSpacing = -0.2, .height = 1.0}),
                     text_, {.alignment = Qt::AlignCenter});
    }

private:
    QString text_;
};

// The rail's column: paints the selected slot's bar at the rail's left edge.
class RailColumn : public KvWidget {
public:
    using KvWidget::KvWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The slots sit inside the column's margin and can't paint at its edge, so the column
        // draws the bar for them. geometry() is usable directly because the slots are its direct
        // children. A slot at top 100 and 48 high gets a bar from 106, 36 high.
        for (auto* slot : findChildren<KvNavSlot*>())
            if (slot->isSelected() && slot->isVisible()) {
                const QRect g = slot->geometry();
                p.fillRect(QRect(0, g.top() + 6, 2, g.height() - 12), tokens().accent);
            }
    }
};

} // namespace

// Stacks the mark, the primary slots, a stretch, the secondary slots and the avatar. The stretch
// pushes the last two groups to the bottom when there is height to spare; otherwise the scroll
// area lets the column scroll.
KvSidebar::KvSidebar(KvNavId selected, QList<KvNavItem> primary, QList<KvNavItem> secondary, int alertCount, const QString& avatarText,
                     KvNavHandler onSelect, QWidget* parent)
    : KvWidget(parent), content_(new RailColumn) {
    setFixedWidth(64);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(8, 14, 8, 14);
    column->setSpacing(0);
    column->addWidget(new Wordmark(content_), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    for (const KvNavItem& item : primary) {
        // Primary slots get a badge count of 0, which shows none. Each slot receives its own copy
        // of the handler.
        column->addWidget(new KvNavSlot(item, item.id == selected, 0, onSelect, content_));
        column->addSpacing(4);
    }
    column->addStretch(1);
    for (const KvNavItem& item : secondary) {
        // The alert count goes to the secondary entry with the alerts id; other entries get 0.
        column->addWidget(new KvNavSlot(item, item.id == selected, item.id == KvNavId::alerts ? alertCount : 0, onSelect, content_));
        column->addSpacing(4);
    }
    column->addSpacing(4);
    column->addWidget(new AvatarTile(avatarText, content_));
    auto* outer = new QVBoxLayout(this);
    // The right margin of 1 leaves free the pixel column where paintEvent draws the divider.
    outer->setContentsMargins(0, 0, 1, 0);
    auto* area = new KvScrollArea(content_, Qt::Vertical, this);
    // The bar stays hidden so it takes no width from the 64-pixel rail.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(area);
}

QList<KvNavSlot*> KvSidebar::slotWidgets() const { return content_->findChildren<KvNavSlot*>(); }

void KvSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(width() - 1, 0, 1, height()), tokens().line);
}

// KvMobileTab

KvMobileTab::KvMobileTab(KvNavId selected, QList<KvNavItem> items, KvNavHandler onSelect, QWidget* parent)
    : KvWidget(parent), selected_(selected), items_(std::move(items)), onSelect_(std::move(onSelect)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(57);
    setCursor(Qt::PointingHandCursor);
}

QSize KvMobileTab::sizeHint() const { return QSize(360, 57); }

QRect KvMobileTab::slotRect(int index) const {
    if (items_.isEmpty()) return {};
    // The slots split the width evenly, 375 / 5 = 75 each, below the divider in row 0. An empty
    // list returns early, before the division.
    const double w = double(width()) / items_.size();
    return QRectF(index * w, 1, w, 56).toRect();
}

// Uses the painted rectangles for hit testing. The divider row belongs to no slot and gives -1.
int KvMobileTab::slotAt(QPoint pos) const {
    for (int i = 0; i < items_.size(); ++i)
        if (slotRect(i).contains(pos)) return i;
    return -1;
}

void KvMobileTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const KvTokens& t = tokens();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
    const TextStyle label = KvTheme::monoStyle({.fontSize = 9, .fontWeight = 700, .letterSpacing = 0.72, .height = 1.0});
    for (int i = 0; i < items_.size(); ++i) {
        const QRectF r = slotRect(i);
        const bool sel = items_[i].id == selected_;
        const QColor c = sel ? t.accent : t.inkSubtle;
        const double labelH = KvText::lineHeight(label);
        // Centres the 18 high glyph, the gap of 4 and the label as one block in the slot; the
        // label follows at top + 22.
        const double top = r.top() + (r.height() - (18 + 4 + labelH)) / 2;
        KvNavGlyph::paint(p, QRectF(r.left(), top, r.width(), 18), items_[i], c);
        KvText::draw(p, QRectF(r.left(), top + 22, r.width(), labelH), label.copyWith({.color = c}), items_[i].label.toUpper(),
                     {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true});
        // The marker covers the middle 40 percent of the slot's top edge: for a slot 75 wide it
        // starts 22.5 in and is 30 wide.
        if (sel) p.fillRect(QRectF(r.left() + r.width() * 0.3, r.top(), r.width() * 0.4, 2), t.accent);
    }
}

void KvMobileTab::mouseReleaseEvent(QMouseEvent* e) {
    const int i = slotAt(e->position().toPoint());
    // The test for i >= 0 keeps a release outside the slots from indexing items_ with -1.
    if (e->button() == Qt::LeftButton && i >= 0 && onSelect_) onSelect_(items_[i]);
}

} // namespace kv
