#pragma once
// The team table: a painted header whose sortable labels set the sort key, and one painted row
// per team (code chip, name, sport, level, players, sessions and a "more" glyph on hover). Rows
// report clicks, Enter, secondary clicks and the menu key.

#include "app/design_system/kv_widget.h"
#include "app/models/team_model.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPoint>
#include <functional>
#include <vector>

class QTableView;
class QVariantAnimation;

namespace kv {

class TeamsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { codeColumn, teamColumn, sportColumn, levelColumn, playersColumn, sessionsColumn, actionsColumn, columnCount_ };
    using QAbstractTableModel::QAbstractTableModel;

    // Rows whose team changed get dataChanged; another number of rows resets the model.
    void setTeams(std::vector<TeamModel> teams);
    const std::vector<TeamModel>& teams() const { return teams_; }
    static QString headerLabel(int column);
    // The sort key a column's label sets; empty for the others.
    static QString sortKeyOf(int column);
    // The text a cell shows ("—" for a missing value).
    static QString cellText(const TeamModel& team, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TeamModel> teams_;
};

class TeamsHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TeamsHeaderView(QWidget* parent = nullptr);
    void setSortKey(QString key);
    QString sortKey() const { return key_; }

signals:
    // A sortable column's header was clicked.
    void sortRequested(const QString& key);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString key_;
    int hovered_ = -1;
};

class MacOSTeamsTable : public KvWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    explicit MacOSTeamsTable(QWidget* parent = nullptr);

    void setTeams(std::vector<TeamModel> teams, const QString& sortKey);
    QTableView* view() const { return view_; }
    TeamsTableModel* model() const { return model_; }
    TeamsHeaderView* header() const { return header_; }
    int hoveredRow() const { return hovered_; }
    // How far the hovered row's "more" glyph has faded in, 0 … 1.
    double moreOpacity() const;
    // The row's box in the view's viewport.
    QRect rowRect(int row) const;

signals:
    // Click or Return on a row.
    void activated(const TeamModel& team);
    // Right click or the menu key on a row, with where the menu opens.
    void menuRequested(const TeamModel& team, QPoint globalPosition);
    void sortRequested(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void layoutColumns();
    void setHovered(int row);
    const TeamModel* teamAt(int row) const;

    QTableView* view_;
    TeamsTableModel* model_;
    TeamsHeaderView* header_;
    QVariantAnimation* fade_;
    int hovered_ = -1;
};

} // namespace kv
