#pragma once
// The session list's table: a tree model of month groups and their sessions, a view whose
// delegate paints each month's header with the column captions and each session's row.

#include "app/design_system/kv_rows_model.h"
#include "app/models/session_model.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/base/date_time.h"

#include <QPoint>
#include <QString>
#include <QTreeView>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// One month of the table: local midnight of its first day and its sessions in list order.
struct SessionMonthGroup {
    DateTime month;
    std::vector<SessionModel> sessions;
    // "MAR 2026".
    QString monoLabel() const;
};

// Consecutive sessions of one month form a group (by start time, else date, else now); the same
// month forms two groups when another month lies between.
std::vector<SessionMonthGroup> groupSessionsByMonth(const std::vector<SessionModel>& sessions, const DateTime& now);
// The player load per player with data, with its unit: "" when the sum is missing or not above 0.
QString formatSessionLoad(std::optional<double> loadSum, int64_t playersWithData);
// The colour of a session type (lower-case activity).
KvColor sessionTypeColor(const QString& type);
// The type chip's label and colour: the four known types, another in capitals (inkMuted), "—".
std::pair<QString, KvColor> sessionTypeChip(const QString& type);
// The intensity pill: "RED", "AMBER", "GREEN" (HIGH, MEDIUM, LOW alike) or "—" (inkSubtle).
std::pair<QString, KvColor> sessionIntensityPill(const std::optional<QString>& intensity);
// The second line of a row: the first team's name and the status in capitals, or "—".
QString sessionRowSubtitle(const SessionModel& session);

// Months as parents, their sessions as children. Roles: Qt::DisplayRole (the month label or the
// session's name), kindRole (month or session), sessionRole (the session's row over all
// sessions, -1 for a month). New groups change only the months and sessions that differ
// (sessions by id); the state says loading, empty or ready.
// (No Q_OBJECT: the records' headers are beyond moc.)
class SessionsListModel : public KvRowsModelBase {
public:
    enum Role { kindRole = Qt::UserRole + 1, sessionRole };
    enum Kind { monthKind, sessionKind };

    explicit SessionsListModel(std::vector<SessionMonthGroup> groups, QObject* parent = nullptr);
    void setGroups(std::vector<SessionMonthGroup> groups);

    const std::vector<SessionMonthGroup>& groups() const { return groups_; }
    int sessionCount() const { return int(rows_.size()); }
    const SessionModel& session(int row) const { return *rows_[size_t(row)]; }
    // The index of session n (groups in order, sessions within).
    QModelIndex sessionIndex(int row) const;
    // The session's row over all sessions, -1 for a month or an invalid index.
    int sessionRow(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() && parent.internalId() != 0 ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    int storedCount() const override { return int(groups_.size()); }

private:
    // The sessions' rows over all groups and each group's place, after every step.
    void reindex();
    QModelIndex monthIndex(int group) const { return createIndex(group, 0, quintptr(0)); }
    // The group a session's index belongs to (its id stays while months come and go), or -1.
    int groupOf(const QModelIndex& child) const;

    std::vector<SessionMonthGroup> groups_;
    std::vector<quintptr> groupIds_;             // per group, the id its sessions' indexes carry
    std::vector<std::vector<QString>> sessionKeys_; // per group
    quintptr nextGroupId_ = 1;
    std::vector<const SessionModel*> rows_;
    std::vector<int> firstRow_; // per group, its first session's row
};

// The session list's table over the model: month headers with the column captions, one row per
// session; Up / Down choose a row, Enter opens it, the menu key or Shift+F10 opens its menu;
// rows report primary and secondary clicks.
class MacOSSessionsList : public QTreeView {
public:
    using TapAction = std::function<void(const SessionModel&)>;
    using ContextMenuAction = std::function<void(const SessionModel&, QPoint globalPosition)>;

    MacOSSessionsList(std::vector<SessionModel> sessions, TapAction onTap, ContextMenuAction onContextMenu,
                      QWidget* parent = nullptr);
    ~MacOSSessionsList() override;

    SessionsListModel* sessionsModel() const { return model_; }
    // The sessions shown from now on: the rows that differ change, the view, its current row and
    // its scroll position stay.
    void setSessions(const std::vector<SessionModel>& sessions);
    const std::vector<SessionMonthGroup>& groups() const;
    int rowCount() const;
    // Row n (groups in order, sessions within) in the canvas's coordinates.
    QRect rowRect(int row) const;
    // The surface that draws and takes the clicks (the viewport).
    QWidget* canvas() const;
    int currentRow() const;
    int hoveredRow() const { return hovered_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    int rowAt(QPoint pos) const;
    void setHovered(int row);
    void openMenu(int row, QPoint globalPos);
    void restyle();
    void measure();

    SessionsListModel* model_;
    TapAction onTap_;
    ContextMenuAction onMenu_;
    int hovered_ = -1;
    int contentHeight_ = 0;
};

} // namespace kv
