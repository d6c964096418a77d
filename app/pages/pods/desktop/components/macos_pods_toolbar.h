#pragma once
// The bar above the linked pods: the back item, search, the status filter, the sort menu,
// "Manage" (the pod management page) and "Pair".

#include "app/design_system/kv_widget.h"

#include <QPointer>
#include <functional>

#include <QMenu>

namespace kv {

class BrutalistSegmented;
class KvButton;
class KvSearchInput;
class PodMenuButton;

class MacOSPodsToolbar : public KvWidget {
    Q_OBJECT
public:
    MacOSPodsToolbar(QString statusFilter, QString sortKey, QWidget* parent = nullptr);

    void setShown(const QString& statusFilter, const QString& sortKey);
    KvSearchInput* search() const { return search_; }
    BrutalistSegmented* statusControl() const { return status_; }
    // The sort menu's button: sort icon, the key's label, a chevron.
    PodMenuButton* sortDropdown() const { return sort_; }
    // "Name", "Status", "Battery", "Synced", else "Sort".
    static QString sortLabelOf(const QString& sortKey);
    // Opens the sort menu 36 px below its button; its choice is sent as sortKeyChosen.
    QMenu* openSortMenu();
    QMenu* sortMenu() const { return menu_; }
    KvButton* pairButton() const { return pair_; }
    KvButton* manageButton() const { return manage_; }
    QWidget* backItem() const { return back_; }

signals:
    void searchChanged(const QString& text);
    void statusChosen(const QString& filter);
    void sortKeyChosen(const QString& key);
    void pairTapped();
    void manageTapped();
    void backTapped();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvSearchInput* search_;
    BrutalistSegmented* status_;
    PodMenuButton* sort_;
    KvButton* pair_;
    KvButton* manage_;
    QWidget* back_;
    QString sortKey_;
    QPointer<QMenu> menu_;
};

} // namespace kv
