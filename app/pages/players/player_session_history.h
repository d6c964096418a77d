#pragma once
// The session history of a player's analytics, newest first, with the playing-category chips
// that scope every analytics view; and the player's six personal bests.

#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/config/metric_catalog.h"
#include "app/models/display_units.h"
#include "app/models/player_performance.h"
#include "app/models/session_data_model.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "platform/state/provider.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

class QListView;

namespace kv {

class KvFilterChip;
class KvLabel;
class MatchBaseline;

// One figure chip of a history tile.
struct SessionMetricChip {
    KvColor color{};
    char32_t icon{};
    QString text{};
    bool operator==(const SessionMetricChip&) const = default;
};

// What a tile shows, pure.
struct SessionHistoryText {
    static QStringList dateBlock(const SessionDataModel& row); // {"Mar", "5"} or {"N/A", "?"}
    static QString timeText(const SessionDataModel& row);      // "9:05 AM" or "Unknown time"
    static std::vector<SessionMetricChip> chips(const SessionDataModel& row, MetricUnits units);
    // None for a match or without a baseline; else MatchBaseline::percentOfMatch.
    static std::optional<double> percentOfMatch(const SessionDataModel& row, const MatchBaseline* baseline);
    static QString matchChip(double percent); // "83% OF MATCH"
};

class SessionHistoryModel : public KvRowsModel<SessionDataModel> {
    Q_OBJECT
public:
    explicit SessionHistoryModel(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;
    // Rows come, go and change by id; another baseline or units repaint every row.
    void setRows(std::vector<SessionDataModel> rows, std::shared_ptr<const MatchBaseline> baseline, MetricUnits units);
    std::optional<double> percent(int i) const;
    MetricUnits units() const { return units_; }

private:
    std::shared_ptr<const MatchBaseline> baseline_;
    MetricUnits units_{DistanceUnit::meters, SpeedUnit::kmh};
};

// Paints one tile: the date block, the time with the match chip, the figure chips, a chevron.
class SessionHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    explicit SessionHistoryDelegate(QWidget* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* view_;
};

class PlayerSessionHistory : public KvWidget {
    Q_OBJECT
public:
    PlayerSessionHistory(ProviderContainer& container, QString playerId, PlayerPerformance summary, QWidget* parent = nullptr);
    ~PlayerSessionHistory() override;

    QString countText() const;   // "12 sessions"
    QString emptyText() const;   // the list's text without rows, else empty
    QStringList chipLabels() const;
    KvFilterChip* chip(const QString& label) const;
    QListView* list() const { return list_; }
    SessionHistoryModel* model() const { return model_; }
    // Opens the row's session, as a click on it does.
    void openRow(int row);

signals:
    // A row was opened: the session details location.
    void sessionOpened(const QString& location);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    ProviderContainer& container_;
    QString playerId_{};
    PlayerPerformance summary_;
    std::vector<ProviderSubscription> watches_{};
    KvLabel* count_;
    QWidget* chips_ = nullptr;
    QList<KvFilterChip*> chipList_;
    KvLabel* empty_;
    QListView* list_;
    SessionHistoryModel* model_;
    bool refreshQueued_ = false;
};

// The six cards of the personal bests, pure.
struct PersonalBestCardText {
    QString title{};
    QString value{};
    QString unit{};
    QString date{};
    char32_t icon{};
    bool operator==(const PersonalBestCardText&) const = default;
};
struct PersonalBestsText {
    // Speed, distance and HMLD not above 0, HIE and accelerations below 1 (HSR not looked at).
    static bool isEmpty(const PersonalBests& b);
    static std::vector<PersonalBestCardText> cards(const PersonalBests& b, SpeedUnit speed, DistanceUnit distance);
    // Columns of equal width, as few as keep each at most 300 wide (gaps counted).
    static int columnsFor(int width, int gap = 12);
};

class PlayerPersonalBests : public KvWidget {
    Q_OBJECT
public:
    PlayerPersonalBests(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    ~PlayerPersonalBests() override;
    enum class Shows { loading, error, empty, cards };
    Shows shows() const { return shows_; }
    QString message() const { return message_; }
    QStringList cardTexts() const; // "Max Speed=28.8 km/h|Mar 5, 2025"
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void layoutCards();
    ProviderContainer& container_;
    QString playerId_{};
    Shows shows_ = Shows::loading;
    QString message_{};
    std::vector<PersonalBestCardText> cards_{};
    QWidget* content_ = nullptr;
    QWidget* grid_ = nullptr;
    QList<QWidget*> cardWidgets_;
    int columns_ = 1;
    std::vector<ProviderSubscription> watches_{};
    bool refreshQueued_ = false;
};

} // namespace kv
