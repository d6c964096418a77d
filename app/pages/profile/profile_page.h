#pragma once

#include "app/pages/profile/web_page_switch.h"
#include "app/design_system/kv_widget.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <functional>
#include <optional>

class QStackedWidget;

namespace kv {

class MacOSProfileSidebar;

// The profile area: the sidebar of sections and the chosen panel, with the loading and error
// states of the signed-in user.
class MacOSProfilePage : public KvWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const QString& id)>;
    // fixedId replaces the selected section; onSelect replaces writing it.
    explicit MacOSProfilePage(ProviderContainer& container, std::optional<QString> fixedId = std::nullopt, Select onSelect = {},
                              QWidget* parent = nullptr);
    ~MacOSProfilePage() override;

    // The panel id shown for a selected id: itself when known, else "general".
    static QString panelIdFor(const QString& id);
    enum class State { loading, error, loaded };
    State state() const { return state_; }
    QString shownPanelId() const { return panelId_; }
    QWidget* panel() const { return panel_; }
    MacOSProfileSidebar* sidebar() const { return sidebar_; }
    QWidget* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();
    void showPanel(const QString& id, const UserModel& user, bool force);
    QWidget* makePanel(const QString& id, const UserModel& user);

    ProviderContainer& container_;
    std::optional<QString> fixedId_;
    Select onSelect_;
    State state_ = State::loading;
    QWidget* loading_;
    QWidget* error_;
    QWidget* retry_;
    QWidget* loaded_;
    QWidget* sidebarColumn_;
    MacOSProfileSidebar* sidebar_ = nullptr;
    QStackedWidget* stack_;
    QWidget* panel_ = nullptr;
    QString panelId_;
    std::optional<UserModel> user_;
    ProviderSubscription userWatch_, sectionWatch_;
};

// The router's page for "/profile" and its "appearance" and "units" children.
class ProfilePage : public WebPageSwitch {
    Q_OBJECT
public:
    explicit ProfilePage(ProviderContainer& container, QWidget* parent = nullptr);
};

// "/profile/metrics": the visible metrics on a page of their own.
class MetricsPreferencesPage : public KvWidget {
    Q_OBJECT
public:
    explicit MetricsPreferencesPage(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
