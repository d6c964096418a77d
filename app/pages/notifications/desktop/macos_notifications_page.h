#pragma once
// "/notifications": the inbox. A toolbar (back, MARK ALL READ), the unread and total counts with
// the search, the type chips, and the filtered list beside the shown notification.

#include "app/design_system/kv_widget.h"
#include "app/models/notification_model.h"
#include "app/providers/notifications/notification_filters.h"
#include "platform/state/provider.h"

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace kv {

class KvBackLink;
class KvButtonBase;
class KvFilterChip;
class KvLabel;
class KvButton;
class KvSearchInput;
class KvStatusView;
class NotificationDetailPanel;
class NotificationListModel;
class NotificationListView;

class MacOSNotificationsPage : public KvWidget {
    Q_OBJECT
public:
    enum class Content { loading, error, empty, list };

    // back: leaves the page (pop, else home).
    MacOSNotificationsPage(ProviderContainer& container, std::function<void()> back, QWidget* parent = nullptr);
    ~MacOSNotificationsPage() override;

    Content content() const { return content_; }
    QString searchText() const { return search_; }
    void setSearchText(const QString& text);
    QString category() const { return category_; }
    void setCategory(const QString& category);
    // The record in the detail panel, if any.
    const NotificationModel* shownRecord() const;
    const std::vector<NotificationModel>& filtered() const { return filtered_; }
    int unread() const { return unread_; }
    // Picks a record as a click on its row does (an unread one is marked read).
    void clickRecord(const QString& id);

    KvButtonBase* markAllButton() const { return markAll_; }
    KvBackLink* backLink() const { return back_; }
    KvSearchInput* searchInput() const { return searchInput_; }
    KvLabel* unreadLabel() const { return unreadLabel_; }
    KvLabel* totalLabel() const { return totalLabel_; }
    const std::vector<KvFilterChip*>& chips() const { return chips_; }
    QStringList chipLabels() const;
    KvStatusView* statusView() const { return status_; }
    NotificationListView* listView() const { return list_; }
    NotificationListModel* listModel() const { return model_; }
    NotificationDetailPanel* detail() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void rebuild();
    void rebuildChips(const std::vector<NotificationModel>& all);
    void showStatus(Content content);
    void syncListSelection();
    void markShownRead();

    ProviderContainer& container_;
    std::function<void()> backFn_;
    QString search_;
    QString category_;
    std::optional<QString> selectedId_;
    std::vector<NotificationModel> filtered_;
    int unread_ = 0;
    Content content_ = Content::loading;
    bool syncing_ = false;

    KvBackLink* back_;
    KvButtonBase* markAll_;
    KvLabel* unreadLabel_;
    KvLabel* totalLabel_;
    KvSearchInput* searchInput_;
    QWidget* chipHolder_;
    QVBoxLayout* chipColumn_;
    QWidget* chipRow_ = nullptr;
    std::vector<KvFilterChip*> chips_;
    std::vector<NotificationTypeCount> counts_;
    QWidget* counters_;
    QStackedWidget* body_;
    KvStatusView* status_ = nullptr;
    QWidget* split_;
    NotificationListModel* model_;
    NotificationListView* list_;
    NotificationDetailPanel* detail_;
    ProviderSubscription watch_;
};

// The shown notification: type, UNREAD pill and age, the title, the message, MARK AS READ.
class NotificationDetailPanel : public KvWidget {
    Q_OBJECT
public:
    explicit NotificationDetailPanel(QWidget* parent = nullptr);
    void show(const NotificationModel& record, const DateTime& now);
    KvButton* markReadButton() const { return markRead_; }
    QString ageText() const;
    QString titleText() const;
    bool showsUnreadPill() const;

signals:
    void markReadPressed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvLabel* type_;
    QWidget* pill_;
    KvLabel* age_;
    KvLabel* title_;
    KvLabel* message_;
    KvButton* markRead_;
    KvLabel* readCaption_;
};

} // namespace kv
