#pragma once
// The bar above the linked pods: search, the status filter, the sort menu and "Pair".

#include "app/components/kv_button_base.h"

#include <QPointer>
#include <functional>

#include <QMenu>

namespace kv {

class BrutalistSegmented;
class KvButton;
class KvSearchInput;

// The sort menu's button: sort icon, the key's label, a chevron.
class PodSortDropdown : public KvButtonBase {
    Q_OBJECT
public:
    PodSortDropdown(QString sortKey, bool macOS, QWidget* parent = nullptr);
    static QString labelOf(const QString& sortKey);
    QString label() const { return labelOf(key_); }
    void setSortKey(const QString& key);
    // Opens the menu 36 px below the button; its choice is sent as sortKeyChosen.
    QMenu* openMenu();
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override;

signals:
    void sortKeyChosen(const QString& key);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;
    bool macOS_;
    QPointer<QMenu> menu_;
};

class MacOSPodsToolbar : public KvWidget {
    Q_OBJECT
public:
    MacOSPodsToolbar(QString statusFilter, QString sortKey, bool macOS, QWidget* parent = nullptr);

    void setShown(const QString& statusFilter, const QString& sortKey);
    KvSearchInput* search() const { return search_; }
    BrutalistSegmented* statusControl() const { return status_; }
    PodSortDropdown* sortDropdown() const { return sort_; }
    KvButton* pairButton() const { return pair_; }

signals:
    void searchChanged(const QString& text);
    void statusChosen(const QString& filter);
    void sortKeyChosen(const QString& key);
    void pairTapped();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvSearchInput* search_;
    BrutalistSegmented* status_;
    PodSortDropdown* sort_;
    KvButton* pair_;
};

} // namespace kv
