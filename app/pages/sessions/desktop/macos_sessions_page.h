#pragma once
// The coach's sessions: the header strip, the active filters, the month-grouped table loaded
// page by page (filtered, searched and sorted locally), row menus and deletion, and the loading,
// error and empty states over a status bar with the coach's total.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_navigator.h"
#include "app/providers/sessions/session_list_providers.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QMetaMethod>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class ActiveSessionFiltersBar;
class DateTime;
class KvFormSlot;
class KvLabel;
class MacOSSessionsHeaderStrip;
class MacOSSessionsList;
class SessionModel;
class SessionRowMenu;

// The list page's filters in their order: type ("match" / "training" exact, anything else
// passes), sport (case-insensitive; a session without one fails), day (undated sessions pass)
// and search (in name or sport, case-insensitive, untrimmed).
std::vector<SessionModel> applySessionFilters(const std::vector<SessionModel>& sessions, const QString& type,
                                              const std::optional<QString>& sport, const std::optional<DateTime>& day,
                                              const QString& search);

// What the disabled IMPORT and row EXPORT say while their sheets are not built.
inline constexpr const char* kSessionImportMissing = "Importing a CSV file needs the import sheet, which is not built yet.";
inline constexpr const char* kSessionExportMissing = "Exporting from the list needs the export sheet, which is not built yet.";

class MacOSSessionsPage : public KvWidget {
    Q_OBJECT
public:
    static constexpr quint32 kAccent = 0xFFFF4A3D;

    enum class Content { loading, error, empty, table };

    MacOSSessionsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    ~MacOSSessionsPage() override;

    QString searchText() const { return search_; }
    void setSearchText(const QString& text);
    Content content() const { return content_; }
    // The sessions the table shows, in order.
    const std::vector<SessionModel>& shownSessions() const { return shown_; }
    QString statusText() const;
    MacOSSessionsHeaderStrip* headerStrip() const { return strip_; }
    ActiveSessionFiltersBar* filtersBar() const { return filters_; }
    // The one table of the page's life, also while another content shows.
    MacOSSessionsList* table() const { return table_; }
    // The empty state's title, "" when another content shows.
    QString emptyTitle() const { return emptyTitle_; }

    // NEW and the empty state's CREATE SESSION: the new-session dialog.
    void openCreateSession();
    // The row actions (also reached from the table).
    void openSession(const SessionModel& session);
    // Opens the row menu at the global position; the open menu (or null).
    SessionRowMenu* openContextMenu(const SessionModel& session, QPoint globalPosition);
    SessionRowMenu* openMenu() const;
    QCoro::Task<void> confirmDelete(QString sessionId);

signals:
    // IMPORT and IMPORT FROM CSV: the CSV import. Both stay disabled while nothing is connected.
    void importCsvRequested();
    // A row's EXPORT: its export sheet. Disabled while nothing is connected.
    void exportRequested(const SessionModel& session);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void connectNotify(const QMetaMethod& signal) override;

private:
    template <typename Signal>
    bool offers(Signal signal) const {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    }
    void rebuild();
    // The list the table is taken from: the user's sessions, or those the search text finds.
    AsyncValue<PaginatedSessions> listState();
    void runMenuChoice(const QString& value, const SessionModel& session);
    QWidget* loadingState();
    QWidget* errorState();
    QWidget* emptyState();
    // The table and LOAD MORE, built once: new lists go into its model.
    QWidget* tableState();

    ProviderContainer& container_;
    KvNavigator& navigation_;
    QString search_;
    Content content_ = Content::loading;
    std::vector<SessionModel> shown_;
    // The sessions of the last list that had data: filtered by the search text while the
    // backend's answer to a new one is on its way.
    std::vector<SessionModel> lastList_;
    QString emptyTitle_;

    MacOSSessionsHeaderStrip* strip_ = nullptr;
    ActiveSessionFiltersBar* filters_ = nullptr;
    KvFormSlot* contentSlot_ = nullptr;
    QWidget* tableBox_ = nullptr;
    MacOSSessionsList* table_ = nullptr;
    QWidget* more_ = nullptr;
    KvLabel* status_ = nullptr;
    QPointer<QWidget> menu_;
    std::vector<ProviderSubscription> watches_;
    ProviderSubscription searchWatch_;
};

// The sessions branch's page.
class SessionsPage : public QWidget {
    Q_OBJECT
public:
    SessionsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent = nullptr);
    MacOSSessionsPage* page() const { return page_; }

private:
    MacOSSessionsPage* page_;
};

} // namespace kv
