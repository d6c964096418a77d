#pragma once
// The top of the home page: the greeting with the coach's first name and today's date, NEW
// SESSION and the notification bell with its unread badge.

#include "app/design_system/kv_widget.h"
#include "app/pages/home/session_cards.h"
#include "platform/state/provider.h"

#include <optional>

class QBoxLayout;

namespace kv {

class KvTileButton;
class KvButton;

// The bell's badge text: "" at 0, the count to 99, then "99+".
QString bellBadgeText(int unread);
// "Notifications", or "Notifications, <n> unread".
QString bellAccessibleLabel(int unread);

class DashboardHeader : public KvWidget {
    Q_OBJECT
public:
    DashboardHeader(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~DashboardHeader() override;

    // "GOOD MORNING, ANN" by the local hour of the clock; ", COACH" without a first name.
    static QString _buildGreeting(const std::optional<QString>& firstName);
    // "Tuesday, March 3, 2026" of the clock's local date.
    static QString _buildDateLabel();
    // The first word of the user's name; none without a user or a name.
    static std::optional<QString> firstNameOf(const std::optional<QString>& name);

    bool desktopLayout() const { return desktop_; }
    QString greeting() const { return greeting_; }
    QString dateLabel() const { return date_; }
    std::optional<QString> highlightedName() const { return highlighted_; }
    int unread() const { return unread_; }
    KvTileButton* bell() const { return bell_; }
    KvButton* newSessionButton() const { return newSession_; }
    QWidget* greetingBlock() const { return greetingBlock_; }

signals:
    // NEW SESSION: the create-session flow is the page's to open.
    void planSessionRequested();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void arrange(bool desktop);
    ProviderContainer& container_;
    KvNavigator& navigation_;
    QWidget* greetingBlock_;
    KvButton* newSession_;
    KvTileButton* bell_;
    QBoxLayout* layout_ = nullptr;
    bool desktop_ = true;
    QString greeting_, date_;
    std::optional<QString> highlighted_;
    int unread_ = 0;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
