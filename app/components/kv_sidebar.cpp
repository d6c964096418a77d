/*
 * Builds a fixed-width vertical rail: a brand tile, a primary group of slots, a stretch, a
 * secondary group and an avatar tile, all in one column inside a scroll area. The constructor
 * creates the whole tree and decides which slots start out selected. Taps travel outwards, from a
 * slot's tapped signal to the sidebar's selected signal, and the owner reacts to that. Painting is
 * split: the sidebar draws the background and right-hand line, while the column draws the bar
 * beside a selected slot.
 */
#include "app/components/kv_sidebar.h"

#include "app/components/kv_nav_slot.h"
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

class AvatarTile : public KvWidget {
public:
    // The text is upper-cased once here, so the painted text and the accessible name agree.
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
        // Slots are looked up at each paint, so the column keeps no copy of the selection that
        // could go stale. A hidden slot gets no bar even if it is selected.
        for (auto* slot : findChildren<KvNavSlot*>())
            if (slot->isSelected() && slot->isVisible()) {
                // Slots are direct children of this column, so their geometry is already in its
                // coordinates. The bar is 6 shorter at each end: a slot at y 68 that is 48 tall
                // gets a bar from y 74, 36 tall. It lies in the column's left margin of 8, where
                // no slot covers it.
                const QRect g = slot->geometry();
                p.fillRect(QRect(0, g.top() + 6, 2, g.height() - 12), tokens().accent);
            }
    }
};

} // namespace

KvSidebar::KvSidebar(KvNavId selected, QList<KvNavItem> primary, QList<KvNavItem> secondary, int alertCount, const QString& avatarText,
                     QWidget* parent)
    : KvWidget(parent), content_(new RailColumn) {
    setFixedWidth(64);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(8, 14, 8, 14);
    column->setSpacing(0);
    column->addWidget(new Wordmark(content_), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    auto addSlot = [this, column](KvNavSlot* slot) {
        connect(slot, &KvNavSlot::tapped, this, &KvSidebar::selected);
        column->addWidget(slot);
    };
    for (const KvNavItem& item : primary) {
        addSlot(new KvNavSlot(item, item.id == selected, 0, content_));
        column->addSpacing(4);
    }
    // Takes the spare height, which pushes the secondary group and the avatar to the bottom. In a
    // short window it shrinks to nothing and the column scrolls instead.
    column->addStretch(1);
    for (const KvNavItem& item : secondary) {
        // The count goes to the alerts item of this group; other items get 0, as does every
        // primary item.
        addSlot(new KvNavSlot(item, item.id == selected, item.id == KvNavId::alerts ? alertCount : 0, content_));
        column->addSpacing(4);
    }
    column->addSpacing(4);
    column->addWidget(new AvatarTile(avatarText, content_));
    auto* outer = new QVBoxLayout(this);
    // The right margin of 1 keeps the scroll area off the last pixel column, where paintEvent()
    // draws the line.
    outer->setContentsMargins(0, 0, 1, 0);
    auto* area = new KvScrollArea(content_, Qt::Vertical, this);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(area);
}

QList<KvNavSlot*> KvSidebar::slotWidgets() const { return content_->findChildren<KvNavSlot*>(); }

void KvSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
    p.fillRect(QRect(width() - 1, 0, 1, height()), tokens().line);
}

} // namespace kv
