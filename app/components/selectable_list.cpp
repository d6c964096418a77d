/*
 * Shows items built by a caller's function in a scrolling column or grid and lets the user select
 * several of them. Mouse presses reach it through an event filter on the item widgets, keys
 * through its own handler, and both end in the same few selection methods. Those change the
 * selected keys, rebuild all item widgets and then announce the new selection. Selection mode is
 * on exactly while at least one key is selected, and each method that changes the keys keeps it
 * so. Item widgets are thrown away on each rebuild, so nothing may hold on to one across a change.
 */
#include "app/components/selectable_list.h"

#include "app/components/kv_button.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/theme/kv/kv_theme.h"

#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int kSelectableLongPressMs = 500;

// The strip above the list while selecting.
class SelectableListToolbar : public KvWidget {
public:
    using KvWidget::KvWidget;

protected:
    // Paints a faint accent tint with a stronger line one pixel high along the bottom edge, which
    // parts the strip from the list.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor primary = tokens().accent;
        p.fillRect(rect(), withOpacity(primary, 0.1));
        p.fillRect(QRectF(0, height() - 1, width(), 1), withOpacity(primary, 0.3));
    }
};

} // namespace

SelectableList::SelectableList(std::vector<Item> items, ItemBuilder builder, Options options, QWidget* parent)
    : KvWidget(parent), builder_(std::move(builder)), options_(std::move(options)), longPress_(new QTimer(this)) {
    // Without a focus policy the list would get no key events, and keyboard selection would not
    // work.
    setFocusPolicy(Qt::StrongFocus);
    longPress_->setSingleShot(true);
    longPress_->setInterval(kSelectableLongPressMs);
    // `pressed_` was set when the button went down. The mode is checked again here because it may
    // have started by key during the hold.
    connect(longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ >= 0 && !selecting_) startSelection(pressed_);
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar_ = new SelectableListToolbar(this);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(0);
    auto* exit = new KvIconButton(KvIcon::material(MaterialIcons::close), QStringLiteral("Exit selection mode"), 20, KvColor::ink, toolbar_);
    connect(exit, &KvIconButton::tapped, this, &SelectableList::exitSelection);
    bar->addWidget(exit);
    bar->addSpacing(12);
    count_ = new KvLabel(QString(), KvTheme::of(this).textTheme.bodyMedium.copyWith({.fontWeight = 600}), KvColor::ink, toolbar_);
    count_->setObjectName(QStringLiteral("selectionCount"));
    bar->addWidget(count_);
    bar->addStretch(1);
    auto* all = new KvButton(QStringLiteral("All"), KvButtonVariant::ghost, KvIcon::material(MaterialIcons::selectAll), toolbar_);
    all->setAccessibleName(QStringLiteral("Select all"));
    connect(all, &KvButton::tapped, this, &SelectableList::selectAll);
    bar->addWidget(all);
    bar->addSpacing(12);
    // The selected values are gathered at the tap, so an action gets the selection of that moment,
    // in the order it was made.
    for (const auto& a : options_.batchActions) {
        auto* b = new KvIconButton(a.icon, a.label, 20, a.color, toolbar_);
        connect(b, &KvIconButton::tapped, this, [this, action = a.action] {
            if (action) action(selectedItems());
        });
        bar->addWidget(b);
    }
    column->addWidget(toolbar_);
    toolbar_->hide();

    content_ = new QWidget;
    grid_ = new QGridLayout(content_);
    grid_->setContentsMargins(options_.padding);
    // Reports width changes of the content, on which the cell heights depend.
    content_->installEventFilter(this);
    auto* scroll = new KvScrollArea(content_, Qt::Vertical, this);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    // Comes last because filling the list uses the toolbar, the count label and the grid made
    // above.
    setItems(std::move(items));
}

// Replaces the items and drops selected keys that are gone. With a, b and c selected and a new
// list of a and c, the selection becomes a, c and is announced. If no key is lost nothing is
// announced, even when values behind the keys changed.
void SelectableList::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    // The selection goes by key: items that left the list leave it.
    QStringList kept;
    for (const QString& k : selected_) {
        if (indexOfKey(k) >= 0) kept << k;
    }
    const bool shrunk = kept.size() != selected_.size();
    selected_ = kept;
    // Losing the last selected item ends the mode, as deselecting it by hand would.
    if (selecting_ && selected_.isEmpty()) selecting_ = false;
    rebuild();
    if (shrunk) changed();
}

int SelectableList::indexOfKey(const QString& key) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].key == key) return int(i);
    }
    return -1;
}

// Climbs from the given object through its parents, so a press on a label deep inside an item
// still finds that item. Returns -1 when no ancestor is an item widget, which also holds for
// widgets already replaced by a rebuild.
int SelectableList::indexOfWidget(QObject* w) const {
    while (w) {
        for (size_t i = 0; i < widgets_.size(); ++i) {
            if (widgets_[i] == w) return int(i);
        }
        w = w->parent();
    }
    return -1;
}

QWidget* SelectableList::itemWidget(int index) const {
    return index >= 0 && size_t(index) < widgets_.size() ? widgets_[size_t(index)] : nullptr;
}

// Follows the order of selection, not the order of the list.
QVariantList SelectableList::selectedItems() const {
    QVariantList out;
    for (const QString& k : selected_) {
        const int i = indexOfKey(k);
        if (i >= 0) out << items_[size_t(i)].value;
    }
    return out;
}

void SelectableList::rebuild() {
    // Deleted later: the tap that led here may still be running in one of them.
    for (auto* w : widgets_) {
        // Hidden at once, because deletion waits for the event loop and the old widgets would
        // otherwise show beside the new ones.
        w->hide();
        w->deleteLater();
    }
    widgets_.clear();
    while (grid_->count() > 0) delete grid_->takeAt(0);
    toolbar_->setVisible(selecting_ && !items_.empty());
    count_->setText(QString::number(selected_.size()) + QStringLiteral(" selected"));
    setVisible(!items_.empty());
    // Without a column count this is a plain list: one column with a fixed gap of 12. A given
    // count must be at least 1, since it is used as a divisor below.
    const int columns = options_.columns.value_or(1);
    grid_->setHorizontalSpacing(int(options_.crossAxisSpacing));
    grid_->setVerticalSpacing(options_.columns ? int(options_.mainAxisSpacing) : 12);
    for (size_t i = 0; i < items_.size(); ++i) {
        // The callback keeps the key and looks up the position when tapped, so it acts on the
        // right item or, if that has gone, on none.
        const QString key = items_[i].key;
        QWidget* w = builder_ ? builder_(items_[i].value, selected_.contains(key), [this, key] {
            const int at = indexOfKey(key);
            if (selecting_ && at >= 0) toggle(at);
        })
                              : nullptr;
        // A blank widget stands in when the builder gives none, so that positions in `widgets_`
        // and `items_` stay equal.
        if (!w) w = new QWidget;
        w->setParent(content_);
        w->installEventFilter(this);
        // A press is delivered to the innermost child first, so the children are watched as well
        // as the item. This covers the children that exist now, so the builder should return a
        // complete widget.
        for (auto* child : w->findChildren<QWidget*>()) child->installEventFilter(this);
        grid_->addWidget(w, int(i) / columns, int(i) % columns);
        widgets_.push_back(w);
    }
    // Every column of a grid takes its share, also while fewer items than columns fill it.
    for (int c = 0; c < grid_->columnCount(); ++c) {
        grid_->setColumnStretch(c, c < columns ? 1 : 0);
        grid_->setColumnMinimumWidth(c, c < columns && options_.columns ? 1 : 0);
    }
    // The grid may know fewer columns than asked for: two items in a grid of three fill columns 0
    // and 1, and column 2 gets its share here.
    for (int c = grid_->columnCount(); c < columns; ++c) {
        grid_->setColumnStretch(c, 1);
        grid_->setColumnMinimumWidth(c, options_.columns ? 1 : 0);
    }
    // The free height goes below the last row (an empty row takes no stretch, so a spacer holds it).
    for (int r = 0; r < grid_->rowCount(); ++r) grid_->setRowStretch(r, 0);
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, numbered 0 to 2, so the spacer
    // goes in row 3. Stretches outlive the removed items, which is why all rows are reset first.
    const int rows = (int(items_.size()) + columns - 1) / columns;
    grid_->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), rows, 0);
    grid_->setRowStretch(rows, 1);
    updateCellHeights();
}

void SelectableList::updateCellHeights() {
    if (!options_.columns) return;
    const int columns = *options_.columns;
    // The gaps lie between columns, one fewer than there are. A width of 400 with 3 columns, gaps
    // of 16 and no padding gives (400 - 32) / 3 = 122.7, and a ratio of 2.5 makes the cell 49
    // high.
    const double cell = (content_->width() - options_.padding.left() - options_.padding.right() - options_.crossAxisSpacing * (columns - 1)) / columns;
    // Before the first layout the content has no width yet: keep the items' own heights.
    if (cell <= 0) return;
    // The ratio's height, but never less than an item needs to show whole.
    for (auto* w : widgets_) w->setFixedHeight(std::max({1, int(cell / options_.childAspectRatio), w->minimumSizeHint().height()}));
}

void SelectableList::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    updateCellHeights();
}

// Called after the rebuild, with the signal last, so a receiver finds keys, widgets and toolbar
// already in agreement.
void SelectableList::changed() {
    toolbar_->setVisible(selecting_ && !items_.empty());
    count_->setText(QString::number(selected_.size()) + QStringLiteral(" selected"));
    emit selectionChanged(selectedItems());
}

void SelectableList::startSelection(int index) {
    // A second start is ignored, so a long press while selecting does not reduce the selection to
    // one item.
    if (selecting_ || index < 0 || size_t(index) >= items_.size()) return;
    selecting_ = true;
    selected_ = {items_[size_t(index)].key};
    rebuild();
    changed();
}

void SelectableList::toggle(int index) {
    if (!selecting_ || index < 0 || size_t(index) >= items_.size()) return;
    const QString key = items_[size_t(index)].key;
    if (selected_.contains(key)) {
        selected_.removeAll(key);
        // Deselecting the last item leaves selection mode.
        if (selected_.isEmpty()) selecting_ = false;
    } else {
        selected_ << key;
    }
    rebuild();
    changed();
}

// Also starts the mode when it is off. Keys already selected keep their place and the rest follow
// in list order: with c selected in a, b, c the result is c, a, b. An empty list leaves the mode
// off.
void SelectableList::selectAll() {
    for (const auto& item : items_) {
        if (!selected_.contains(item.key)) selected_ << item.key;
    }
    selecting_ = !selected_.isEmpty();
    rebuild();
    changed();
}

void SelectableList::exitSelection() {
    selected_.clear();
    selecting_ = false;
    rebuild();
    changed();
}

bool SelectableList::eventFilter(QObject* watched, QEvent* e) {
    // Heights depend on the width alone, so the height change this causes leads to the same values
    // again and settles.
    if (watched == content_ && e->type() == QEvent::Resize) {
        updateCellHeights();
        return false;
    }
    if (e->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            const int at = indexOfWidget(watched);
            if (at >= 0) {
                // The keyboard position follows the mouse, so Space and the arrows go on from the
                // item last pressed. If a child ignores the press, its parent gets it and the same
                // index is found again.
                pressed_ = focusIndex_ = at;
                longPress_->start();
            }
        }
    } else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::Leave) {
        // Letting go or leaving a watched widget before the time is up cancels the long press. The
        // event itself still goes on, so the item can handle its tap.
        longPress_->stop();
    }
    return KvWidget::eventFilter(watched, e);
}

void SelectableList::keyPressEvent(QKeyEvent* e) {
    const int n = int(items_.size());
    const int columns = options_.columns.value_or(1);
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Escape:
        // Escape is used up only while selecting; otherwise it passes to the base class.
        if (selecting_) {
            exitSelection();
            return;
        }
        break;
    case Qt::Key_Space:
        if (selecting_) toggle(focusIndex_);
        else startSelection(focusIndex_);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Left: {
        // std::clamp needs a lower bound no greater than the upper, which an empty list would
        // break.
        if (n == 0) return;
        // Up and Down move by a whole row. With 7 items in 3 columns, Down from 5 aims at 8 and
        // stops at 6, the last item.
        const int step = e->key() == Qt::Key_Down ? columns : e->key() == Qt::Key_Up ? -columns : e->key() == Qt::Key_Right ? 1 : -1;
        focusIndex_ = std::clamp(focusIndex_ + step, 0, n - 1);
        if (auto* w = itemWidget(focusIndex_)) {
            // An item that takes no focus leaves it where it is, but the position has still moved
            // and Space acts on it.
            if (w->focusPolicy() != Qt::NoFocus) w->setFocus(Qt::TabFocusReason);
        }
        return;
    }
    default: break;
    }
    KvWidget::keyPressEvent(e);
}

} // namespace kv
