#pragma once

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/theme/kv/kv_design_enums.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QListView;
class QStackedLayout;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace kv {

class KvChip;
class KvLabel;
class KvPaginationBar;
class KvSearchInput;
class KvButton;

// One row of an oversight list as painted: a bold title, a details line and chips at the end.
struct OversightRow {
    QString title;
    QString details;
    std::vector<std::pair<QString, KvChipTone>> chips;
    bool operator==(const OversightRow&) const = default;
};

// "Unnamed team"; sport (in words) · age group · level; "N PLAYERS", "N SESSIONS".
OversightRow teamOversightRow(const TeamModel& team);
// "Unnamed session"; "7 Mar 2025" · sport · activity; the intensity chip when set.
OversightRow sessionOversightRow(const SessionModel& session);
// The intensity in words: RED, AMBER, GREEN (in any case) as High, Medium, Low in red, amber and
// green; any other value in words in the default tone.
std::optional<std::pair<QString, KvChipTone>> sessionIntensityChip(const std::optional<QString>& intensity);

// The rows of the page shown; a new page resets it.
class OversightRowModel : public KvRowsModel<OversightRow> {
    Q_OBJECT
public:
    explicit OversightRowModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
};

// Paints a row with a one-pixel line under every row but the last.
class OversightRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    explicit OversightRowDelegate(QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* view_;
    KvChip* toneChips_[5]; // by KvChipTone: their colours for the painted chips
};

// What one tab's body shows, whatever its holder.
struct OversightView {
    std::vector<OversightRow> rows;
    int64_t totalCount = 0;
    int currentPage = 0;
    int pageCount = 0;
    bool hasNextPage = false;
    QString searchQuery;
    bool isLoading = false;
    std::optional<QString> error;
};

// One tab: the search bar with the total, the list (or its loading, error or empty state)
// and the pager from two pages on. Watching its holder keeps it alive.
class OversightBody : public KvWidget {
    Q_OBJECT
public:
    struct Hooks {
        QString hint;       // "Search teams by name…"
        QString emptyText;  // "No teams found"
        QString noun;       // "TEAM"
        std::function<void(const QString&)> search;
        std::function<void()> retry, next, previous;
    };
    OversightBody(Hooks hooks, QWidget* parent = nullptr);
    ~OversightBody() override;
    void apply(const OversightView& view);
    // The holder's subscription, closed with the body.
    void hold(ProviderSubscription subscription) { watch_ = std::move(subscription); }

    KvSearchInput* searchInput() const { return search_; }
    KvLabel* totalLabel() const { return total_; }
    QListView* list() const { return list_; }
    OversightRowModel* model() const { return model_; }
    KvPaginationBar* paginationBar() const { return pager_; }
    // The shown state: "loading", "error", "empty" or "list".
    QString shownState() const { return shown_; }
    KvLabel* messageLabel() const { return message_; }
    KvButton* retryButton() const { return retry_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Hooks hooks_;
    ProviderSubscription watch_;
    QString shown_;
    QWidget* bar_;
    KvSearchInput* search_;
    KvLabel* total_;
    QStackedLayout* body_;
    QWidget* loading_;
    QWidget* status_;
    KvLabel* glyph_;
    KvLabel* message_;
    KvButton* retry_;
    QWidget* listHost_;
    QListView* list_;
    OversightRowModel* model_;
    QVBoxLayout* pagerHost_;
    KvPaginationBar* pager_ = nullptr;
};

// "/admin/oversight": every team and the last 30 days of sessions across all accounts, in two
// tabs. A tab's holder lives with the page once the tab was shown, so its search and page
// survive a switch; showing a tab (or the page) again reloads it.
class OversightPage : public KvWidget {
    Q_OBJECT
public:
    explicit OversightPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~OversightPage() override;
    QTabBar* tabBar() const { return tabs_; }
    // The shown tab's body.
    OversightBody* body() const { return body_; }

private:
    void showTab(int index);
    void reloadTab(int index);
    ProviderContainer& container_;
    QTabBar* tabs_;
    QStackedWidget* stack_;
    QWidget* hosts_[2];
    OversightBody* bodies_[2] = {nullptr, nullptr};
    OversightBody* body_ = nullptr;
};

} // namespace kv
