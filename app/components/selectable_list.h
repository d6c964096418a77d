#pragma once

#include "app/components/batch_action.h"
#include "app/design_system/kv_widget.h"

#include <QMargins>
#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QTimer;

namespace kv {

class KvLabel;

// A list or grid of items with a selection mode: a long press (or Space) on an item starts it,
// taps then toggle items, and a toolbar shows the count, "All", an exit button and the batch
// actions. Items are known by a key: the selection follows the items through any change of the
// list (a removed item leaves the selection), never a stale position.
class SelectableList : public KvWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        QVariant value;
    };
    // (item, selected, tap) -> the item's widget; tap toggles it while selecting, else does nothing.
    using ItemBuilder = std::function<QWidget*(const QVariant& item, bool selected, std::function<void()> tap)>;
    struct Options {
        std::vector<BatchAction> batchActions{};
        QMargins padding{};
        std::optional<int> columns{};
        // Grid cells are width / childAspectRatio high, or as high as their item needs when more.
        double mainAxisSpacing = 16, crossAxisSpacing = 16, childAspectRatio = 2.5;
    };
    SelectableList(std::vector<Item> items, ItemBuilder builder, Options options, QWidget* parent = nullptr);

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return items_; }
    bool isSelecting() const { return selecting_; }
    // Selected keys in the order they were selected.
    const QStringList& selectedKeys() const { return selected_; }
    QVariantList selectedItems() const;
    QWidget* toolbar() const { return toolbar_; }
    QWidget* itemWidget(int index) const;

    void startSelection(int index);
    void toggle(int index);
    void selectAll();
    void exitSelection();

signals:
    void selectionChanged(const QVariantList& selected);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void updateCellHeights();
    void changed();
    int indexOfKey(const QString& key) const;
    int indexOfWidget(QObject* w) const;

    std::vector<Item> items_;
    ItemBuilder builder_;
    Options options_;
    QStringList selected_;
    bool selecting_ = false;
    QWidget* toolbar_ = nullptr;
    KvLabel* count_ = nullptr;
    QWidget* content_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<QWidget*> widgets_;
    QTimer* longPress_ = nullptr;
    int pressed_ = -1;
    int focusIndex_ = 0;
};

} // namespace kv
