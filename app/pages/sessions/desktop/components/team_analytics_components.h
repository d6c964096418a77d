#pragma once

// The controls of the team analytics section: its header, the segment pills, the summary
// items, the metric tabs of the player comparison and the leaderboard cards with their items.

#include "app/design_system/kv_button_base.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_widget.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

struct SessionDataModel;

namespace team_analytics {

// One chart of the player comparison.
struct BarChartDef {
    QString title;
    QString cardKey; // the card visibility key that shows it
    KvColor color;
    std::function<double(const SessionDataModel&)> value; // missing values read as 0
    QString unitSuffix;
    int decimals = 0;
};

// One leaderboard entry.
struct PlayerMetricData {
    QString playerId; // empty when the row has none
    QString playerName;
    std::optional<QString> position;
    double value = 0;
    bool operator==(const PlayerMetricData&) const = default;
};

// A choice of a row of pills. A segment: filled with the accent while selected, else outlined. A
// metric tab (of the player comparison, with its colour): in its colour with a 15 % fill and a
// half-strength border while selected, else subtle with the raised surface under the pointer.
class SegmentPill : public KvButtonBase {
    Q_OBJECT
public:
    SegmentPill(QString label, bool selected, QWidget* parent = nullptr);
    static SegmentPill* metricTab(QString label, KvColor color, bool selected, QWidget* parent = nullptr);
    bool isMetricTab() const { return tabColor_.has_value(); }
    bool keyboardFocusFlag() const { return keyboardFocused(); }
    QString label() const { return label_; }
    bool isSelected() const { return selected_; }
    QColor labelColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    // Left / Right choose the neighbouring pill.
    void keyPressEvent(QKeyEvent*) override;

private:
    QString label_;
    bool selected_;
    std::optional<KvColor> tabColor_;
};

// One figure of the summary strip: icon, value, label in small capitals.
class SummaryItem : public KvWidget {
    Q_OBJECT
public:
    SummaryItem(KvIcon icon, QString label, QString value, KvColor color, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    KvColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KvIcon icon_;
    QString label_, value_;
    KvColor color_;
};

// One ranked player: "#<rank>", name and position, the value; a click opens the player.
class LeaderboardItem : public KvButtonBase {
    Q_OBJECT
public:
    LeaderboardItem(int rank, PlayerMetricData entry, QString valueText, KvColor color, QWidget* parent = nullptr);
    bool keyboardFocusFlag() const { return keyboardFocused(); }
    int rank() const { return rank_; }
    const PlayerMetricData& entry() const { return entry_; }
    QString valueText() const { return valueText_; }
    QString nameText() const { return entry_.playerName.toUpper(); }
    // Accent for 1, silver for 2, bronze for 3, subtle ink after.
    QColor rankColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    int rank_;
    PlayerMetricData entry_;
    QString valueText_;
    KvColor color_;
};

// A leaderboard: icon, title, "AVG · <average>" and the ranked items.
class LeaderboardCard : public KvWidget {
    Q_OBJECT
public:
    LeaderboardCard(QString title, KvIcon icon, KvColor color, const std::vector<PlayerMetricData>& entries,
                    const std::function<QString(double)>& format, double average, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QString averageText() const { return averageText_; }
    QList<LeaderboardItem*> items() const { return items_; }

signals:
    // An item was tapped.
    void playerOpened(const QString& playerId);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString title_;
    KvIcon icon_;
    KvColor color_;
    QString averageText_;
    QList<LeaderboardItem*> items_;
    QWidget* head_;
};

} // namespace team_analytics
} // namespace kv
