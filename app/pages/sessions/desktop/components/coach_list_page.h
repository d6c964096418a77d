#pragma once

#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_widget.h"
#include "platform/state/provider.h"

#include <QPointer>
#include <QString>
#include <vector>

class QStackedWidget;

namespace kv {

class SessionRowMenu;

// A coach's list page (the roster, the teams): which content shows, the search text, the body
// of loading, error, empty and table views, the open row menu and the watches of the holders.
// It paints the page's background and takes the focus when shown.
class CoachListPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, table };

    Content content() const { return content_; }
    QString searchText() const { return search_; }
    // The empty view's title, "" while another content shows.
    QString emptyTitle() const { return emptyTitle_; }
    QWidget* body() const;
    SessionRowMenu* openMenu() const;

protected:
    CoachListPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent);
    // Ends the watches and closes the menu: the first step of a page's destructor.
    void closeWatchesAndMenu();
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

    ProviderContainer& container_;
    KvNavigator& navigation_;
    QString search_;
    Content content_ = Content::loading;
    QString emptyTitle_;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* emptyHost_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* tableHost_ = nullptr;
    QPointer<SessionRowMenu> menu_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
