/*
 * Builds option tiles of fixed size and a row that wraps them, moves the focus by arrow key and
 * marks one as selected. Each tile works out its size from its icon or label, so the layout only
 * has to find positions, and the height it needs depends on the width it gets. The row keeps its
 * tiles in the order they were added, and both select() and the arrow keys count in that order.
 * select() only changes how the tiles look and are described.
 */
#include "app/pages/profile/components/profile_option_tile.h"

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_widget.h"
#include "app/theme/kv/kv_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace kv {

namespace {

// Lays the tiles out left to right, wrapping onto further rows, 8 apart.
class OptionFlowLayout : public QLayout {
public:
    explicit OptionFlowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A layout owns its items, so they are deleted here; the tiles themselves belong to their
    // parent widget.
    ~OptionFlowLayout() override { qDeleteAll(items_); }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null for an index out of range, which is how Qt's walks over a layout's items
    // find the end.
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of the same arrangement that moves nothing, so the height reported and the
    // placement can't drift apart.
    int heightForWidth(int w) const override { return arrange(QRect(0, 0, w, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    // The widest and the tallest hint combined: enough for one tile per row, so the row can shrink
    // until its tiles stack.
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* i : items_) s = s.expandedTo(i->sizeHint());
        return s;
    }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        arrange(r, true);
    }

private:
    // Three tiles of 130 by 72 in a width of 300 start at x 0 and 138; the third would end at 406,
    // so it wraps to y 80 and the total height is 152. With no items the result is 0.
    int arrange(const QRect& r, bool apply) const {
        int x = r.x(), y = r.y(), rowHeight = 0;
        for (QLayoutItem* i : items_) {
            const QSize s = i->sizeHint();
            // The first test keeps a tile wider than the whole row on its own row instead of
            // leaving an empty one above it. The + 1 is there because QRect::right() is one less
            // than x plus width.
            if (x > r.x() && x + s.width() > r.right() + 1) {
                x = r.x();
                y += rowHeight + 8;
                rowHeight = 0;
            }
            if (apply) i->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + 8;
            rowHeight = qMax(rowHeight, s.height());
        }
        return y + rowHeight - r.y();
    }
    QList<QLayoutItem*> items_;
};

} // namespace

KvTileButton* profileOptionTile(const QString& label, KvIcon icon, bool amber, QWidget* parent) {
    const KvColor tone = amber ? KvColor::amber : KvColor::accent;
    KvTileLook look = KvTileLooks::optionTile();
    look.selectedFill = kvTone(tone, 0.1);
    look.hoverBorder = kvTone(tone);
    look.selectedBorder = kvTone(tone);
    look.ringInset = 0.5;
    look.paintsContent = false;
    auto* tile = new KvTileButton(look, parent);
    tile->setTitle(label);
    tile->setAccessibleName(label);
    tile->setPainter([icon, tone](QPainter& p, const KvTileButton& w) {
        const KvTokens& t = w.tokens();
        const QColor c = t.color(tone);
        const bool selected = w.isSelected();
        // A selected tile is tinted with its tone, so the text colour is matched to a tinted
        // surface and not to the plain one.
        const QColor content = selected ? t.readable(c, mixColor(t.surface, c, 0.2)) : t.ink;
        const TextStyle style = KvTheme::sansStyle({.fontSize = 12, .fontWeight = selected ? 800 : 600, .letterSpacing = 0.8});
        p.setFont(w.fontFor(style));
        p.setPen(content);
        if (icon.isNull()) {
            p.drawText(w.rect(), Qt::AlignCenter, w.title());
        } else {
            paintKvIcon(p, QRectF(0, 12, w.width(), 26), icon, 24, content);
            p.drawText(QRectF(0, 42, w.width(), 20), Qt::AlignCenter, w.title());
        }
    });
    tile->setSizeHint([icon](const KvTileButton& w) {
        if (!icon.isNull()) return QSize(130, 72);
        // Measured at the heavier weight of the selected state, so selecting a tile neither clips
        // its label nor changes its size. The 28 leaves 14 on each side.
        const QFontMetricsF m(w.fontFor(KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 0.8})));
        return QSize(qCeil(m.horizontalAdvance(w.title())) + 28, 34);
    });
    // The size is taken once, so the title and the size hint must be set before this.
    tile->setFixedSize(tile->sizeHint());
    return tile;
}

ProfileOptionRow::ProfileOptionRow(QWidget* parent) : QWidget(parent) {
    new OptionFlowLayout(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ProfileOptionRow::add(KvTileButton* tile) {
    tile->setParent(this);
    layout()->addWidget(tile);
    tiles_.push_back(tile);
}

void ProfileOptionRow::keyPressEvent(QKeyEvent* e) {
    // The arrow keys a tile passes on move the focus along the row.
    const int step = e->key() == Qt::Key_Left || e->key() == Qt::Key_Up ? -1 : e->key() == Qt::Key_Right || e->key() == Qt::Key_Down ? 1 : 0;
    // The search fails when the focus is on none of the tiles; the key then goes to the base
    // class.
    const auto at = std::find(tiles_.begin(), tiles_.end(), focusWidget());
    if (step == 0 || at == tiles_.end()) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int next = int(at - tiles_.begin()) + step;
    // The focus stops at both ends instead of wrapping round, but the key is still accepted there,
    // so it doesn't travel on to the parent.
    if (next >= 0 && next < int(tiles_.size())) tiles_[size_t(next)]->setFocus(Qt::TabFocusReason);
    e->accept();
}

// An index that matches no tile, such as -1, clears the selection.
void ProfileOptionRow::select(int index) {
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setSelected(int(i) == index);
        tiles_[i]->setAccessibleDescription(int(i) == index ? QStringLiteral("selected") : QString());
    }
}

} // namespace kv
