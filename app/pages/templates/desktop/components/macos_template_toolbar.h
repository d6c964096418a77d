#pragma once
// The template library's top bar: back, title, the training/match tabs, the search field and
// "New". It keeps no template state: the page hands it its values and callbacks.

#include "app/design_system/kv_widget.h"

#include <functional>

class QLineEdit;

namespace kv {

class KvLabel;
class KvTileButton;

class MacOSTemplateToolbar : public KvWidget {
    Q_OBJECT
public:
    MacOSTemplateToolbar(const QString& searchQuery, int tabIndex, bool selectMode, QWidget* parent = nullptr);

    void setSearchQuery(const QString& query);
    void setTabIndex(int index);
    int tabIndex() const { return tab_; }
    QLineEdit* searchField() const { return search_; }
    KvTileButton* clearButton() const { return clear_; }
    KvTileButton* tabButton(int index) const { return index == 0 ? training_ : match_; }
    KvTileButton* newButton() const { return new_; }
    KvTileButton* backButton() const { return back_; }
    QString title() const;
    QString subtitle() const; // "" outside select mode

signals:
    void searchChanged(const QString& text);
    void tabSelected(int index); // 0 training, 1 match
    void newRequested();
    void backRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    void syncClear();
    int tab_;
    KvTileButton* back_;
    KvLabel* title_;
    KvLabel* subtitle_ = nullptr;
    KvTileButton* training_;
    KvTileButton* match_;
    QWidget* searchBox_;
    QLineEdit* search_;
    KvTileButton* clear_;
    KvTileButton* new_;
};

} // namespace kv
