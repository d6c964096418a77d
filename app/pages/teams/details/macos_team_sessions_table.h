#pragma once
// The Sessions tab's list: the team's newest sessions from the team sessions holder, watched
// only while the tab is shown, with its loading, error and empty views; one painted row per
// session (name, type, date, duration), sortable by name, type and date. A click opens the
// session; the row menu views, duplicates or deletes it.

#include "app/design_system/kv_widget.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <any>
#include <map>
#include <optional>
#include <vector>

class QStackedWidget;

namespace kv {

class SessionRowMenu;
class TeamDetailsTable;

class MacOSTeamSessionsTable : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { loading, error, empty, rows };
    MacOSTeamSessionsTable(ProviderContainer& container, TeamModel team, QString teamId, KvNavigator& navigation,
                           QWidget* parent = nullptr);
    ~MacOSTeamSessionsTable() override;

    void setTeam(TeamModel team) { team_ = std::move(team); }
    // A click on a sortable label: the active key flips, another becomes active (ascending for
    // name and type, descending for date).
    void sortBy(const QString& key);
    QString sortKey() const { return key_; }
    bool ascending() const { return ascending_; }
    Shown shown() const { return shown_; }
    const std::vector<SessionModel>& rows() const { return rows_; }
    QStringList rowTexts(int row) const;
    TeamDetailsTable* table() const { return table_; }

    void openRow(int row);
    SessionRowMenu* openMenu(int row, QPoint globalPosition);
    SessionRowMenu* menu() const;
    // The extra map of NEW SESSION (and, with the session, of DUPLICATE).
    std::map<QString, std::any> createSessionExtra(const std::optional<SessionModel>& duplicateFrom = std::nullopt) const;

    // The deletion after confirmation. It takes what it needs before the wait, so it finishes
    // (list refreshed, session list invalidated, result reported) when the table has gone.
    static QCoro::Task<void> deleteSession(ProviderContainer* container, QPointer<QWidget> host, QString teamId, SessionModel session);

private:
    void rebuild();
    void runChoice(const QString& value, const SessionModel& session);
    QCoro::Task<void> confirmDelete(SessionModel session);
    bool stillShown(const SessionModel& session) const;

    ProviderContainer& container_;
    TeamModel team_;
    QString teamId_;
    KvNavigator& navigation_;
    QString key_ = QStringLiteral("date");
    bool ascending_ = false;
    Shown shown_ = Shown::loading;
    std::vector<SessionModel> rows_;
    QStackedWidget* stack_;
    QWidget* loading_;
    QWidget* error_;
    QWidget* empty_;
    TeamDetailsTable* table_;
    QPointer<SessionRowMenu> menu_;
    ProviderSubscription watch_;
};

} // namespace kv
