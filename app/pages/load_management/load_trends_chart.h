#pragma once
// One player's weekly load, ACWR, fatigue or recovery as a line chart, with a selector of the
// metric and a sentence on the change from the week before to the last.

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"
#include "app/models/load_management/load_trends.h"

#include <QString>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace kv {

class KvButtonBase;
class KvLabel;
class KvLineChart;
class RtpTintBox;

// The per-metric rules of the chart ("LOAD", "ACWR", "FATIGUE", "RECOVERY").
namespace load_trends {
double valueOf(const QString& metric, const LoadTrendData& week);
double minY(const QString& metric, const std::vector<LoadTrendData>& trends);
double maxY(const QString& metric, const std::vector<LoadTrendData>& trends);
double yInterval(const QString& metric, double minY, double maxY);
// The label of a grid value, empty where none is drawn.
QString yAxisLabel(const QString& metric, double value, double minY, double interval);
QString formatYAxisLabel(const QString& metric, double value);
// The point's value; the acute load in the distance unit.
QString formatTooltipValue(const QString& metric, double value, DistanceUnit unit = DistanceUnit::meters);
// "Acute Load", "ACWR", "Fatigue Index", "Recovery Score".
QString metricLabel(const QString& metric);
KvColor metricColor(const QString& metric);
// How often a week is labelled under the chart: every max(1, min(52, ceil(n / 4))).
int xLabelEvery(int weeks);

struct Summary {
    QString text;
    bool steady = false;
    bool up = false;
    KvColor color = KvColor::inkMuted;
};
// The change of a load from previous to latest in percent of previous; 0 when previous is 0.
// The one rule of every load change these panels show.
double changePercent(double previous, double latest);
// The change from the week before the last to the last; needs two weeks.
Summary summaryOf(const QString& metric, const std::vector<LoadTrendData>& trends);
} // namespace load_trends

// The segmented metric selector: icons and a check mark on the selected segment unless compact.
class LoadMetricSelector : public KvWidget {
    Q_OBJECT
public:
    explicit LoadMetricSelector(QString selected, QWidget* parent = nullptr);
    void setSelected(const QString& metric);
    QString selected() const { return selected_; }
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    QList<KvButtonBase*> segments() const { return segments_; }
    int naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(const QString& metric);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString selected_;
    bool compact_ = false;
    QList<KvButtonBase*> segments_;
};

class LoadTrendsChart : public KvWidget {
    Q_OBJECT
public:
    enum class Shown { empty, insufficient, chart };

    LoadTrendsChart(std::vector<SessionDataModel> rows, QString initialMetric = QStringLiteral("LOAD"), int weeks = 8,
                    QWidget* parent = nullptr);
    // A new rows list: the weekly series is computed again; the metric stays.
    void setRows(std::vector<SessionDataModel> rows);
    void selectMetric(const QString& metric);
    // The unit the acute load's points are written in.
    void setDistanceUnit(DistanceUnit unit);

    Shown shown() const { return shown_; }
    QString selectedMetric() const { return selected_; }
    const std::vector<LoadTrendData>& trends() const { return trends_; }
    // How many times the weekly series has been computed.
    int calculations() const { return calculations_; }
    QString titleText() const;
    QString subtitleText() const;
    QString summaryText() const;
    KvLineChart* chart() const { return chart_; }
    LoadMetricSelector* selector() const { return selector_; }
    bool headerWrapped() const { return wrapped_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void calculateTrends();
    void rebuild();
    void refreshChart();
    void layoutHeader();

    std::vector<SessionDataModel> rows_;
    QString selected_;
    DistanceUnit distanceUnit_ = DistanceUnit::meters;
    int weeks_;
    std::vector<LoadTrendData> trends_;
    int calculations_ = 0;
    Shown shown_ = Shown::empty;
    bool wrapped_ = false;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    KvLabel* title_ = nullptr;
    KvLabel* subtitle_ = nullptr;
    QWidget* titleBlock_ = nullptr;
    QBoxLayout* header_ = nullptr;
    LoadMetricSelector* selector_ = nullptr;
    KvLineChart* chart_ = nullptr;
    RtpTintBox* summaryBox_ = nullptr;
    KvLabel* summary_ = nullptr;
    class RtpIcon* summaryIcon_ = nullptr;
};

} // namespace kv
