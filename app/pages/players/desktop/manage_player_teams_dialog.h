#pragma once
// The coach's teams with a tick on each team the player belongs to; a click on a team adds the
// player to it or ends the membership, at once and one team at a time.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"
#include "app/pages/players/widgets/status_list_stack.h"
#include "platform/base/json.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QSet>
#include <QStyledItemDelegate>


namespace kv {

class KvDialog;
class KvIconButton;
class KvSearchInput;

// The teams shown, with their ticks; an update touches only the rows that changed.
class ManageTeamsModel : public KvRowsModel<TeamModel> {
    Q_OBJECT
public:
    enum Role { TeamIdRole = Qt::UserRole + 1, SubtitleRole, TickedRole };
    explicit ManageTeamsModel(QObject* parent = nullptr);
    // Teams come, go and change by id; the rows whose tick changed get dataChanged.
    void setTeams(std::vector<TeamModel> teams, QSet<QString> ticked);
    const TeamModel& team(int row) const { return this->row(row); }
    QVariant data(const QModelIndex& index, int role) const override;

    // "RUGBY • 1 player", the name in capitals or "UNTITLED".
    static QString titleOf(const TeamModel& team);
    static QString subtitleOf(const TeamModel& team);
    // Teams whose name or sport holds the text, ignoring case; all for an empty text.
    static std::vector<TeamModel> filter(const std::vector<TeamModel>& teams, const QString& text);

private:
    QSet<QString> ticked_;
};

class ManageTeamsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ManagePlayerTeamsDialog : public KvWidget {
    Q_OBJECT
public:
    enum class Body { teamsLoading, teamsError, empty, membershipsLoading, membershipsError, rows };

    // Shows the dialog over context until DONE, the cross, Escape or a click beside it.
    static QCoro::Task<void> show(const QWidget* context, QString playerId);

    ManagePlayerTeamsDialog(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    ~ManagePlayerTeamsDialog() override;

    KvDialog* frame();
    Body body() const { return body_; }
    QString emptyText() const;
    KvSearchInput* search() const { return search_; }
    KvIconButton* clearButton() const { return clear_; }
    QListView* list() const { return rows_.list; }
    ManageTeamsModel* model() const { return model_; }
    KvStatusView* statusView() const;
    // A click on the row: adds or ends the membership.
    void toggleRow(int row);

private:
    void refresh();
    void setSearch(const QString& text);
    static QCoro::Task<void> runToggle(QPointer<ManagePlayerTeamsDialog> self, ProviderContainer* container,
                                       std::vector<Json> memberships, QString playerId, QString teamId);

    ProviderContainer& container_;
    QString playerId_;
    QString searchText_;
    KvDialog* frame_ = nullptr;
    KvSearchInput* search_;
    KvIconButton* clear_;
    StatusListStack rows_;
    ManageTeamsModel* model_;
    Body body_ = Body::teamsLoading;
    std::vector<Json> memberships_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace kv
