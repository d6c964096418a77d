#pragma once

#include "app/config/metric_catalog.h"
#include "app/config/sport_metric_config.h"
#include "app/design_system/kv_rows_model.h"
#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/playertek_metrics_data.h"

#include <QHeaderView>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QTableView;
class QVBoxLayout;

namespace kv {

class KvFilterChip;

// The rows of the team metrics table in their sorted order: the player, then one column per
// metric. A row is its position in the texts (its key too); sorting moves the rows without
// working out any text again.
class PlayertekMetricsModel : public KvRowsModel<int> {
    Q_OBJECT
public:
    explicit PlayertekMetricsModel(PlayertekMetricsTexts texts, QObject* parent = nullptr);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Orders the rows by a metric column (its position among the metrics); an invalid position
    // keeps the rows as given.
    void sortByMetric(int metric, bool ascending);
    const PlayertekMetricsTexts& texts() const { return texts_; }
    // Row position in the texts of a shown row.
    int sourceRow(int at) const { return row(at); }
    // The shown texts of a row, the name first.
    QStringList rowTexts(int at) const;

protected:
    QVariant rowData(const int& source, int column, int role) const override;

private:
    PlayertekMetricsTexts texts_;
};

// The table's heading: each metric's label over its unit line, an information icon beside it
// and the sort arrow on the sorted column. A click on the icon asks for the metric's
// explanation; a click elsewhere on a metric's heading asks to sort by it.
class PlayertekMetricsHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit PlayertekMetricsHeader(QWidget* parent = nullptr);
    void setSortMark(int section, bool ascending);
    // Where a section's information icon is drawn, in the header's coordinates.
    QRect infoIconRect(int section) const;
    QSize sizeHint() const override;
    // One heading line tall; the sections scroll sideways with the table.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

signals:
    void metricInfoRequested(const QString& metricKey);
    void sortRequested(int section);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int sortSection_ = -1;
    bool ascending_ = false;
    int pressed_ = -1;
};

// The metric rows of one team session, one line per player: highlight cards, the segment
// chips (with drill segments), and the sortable table, or player cards in a window narrower
// than 600. A player's line or card opens the player. Only the sort and the segment are its own.
class PlayertekMetricsView : public KvWidget {
    Q_OBJECT
public:
    struct Input {
        QString sessionId;
        SessionModel session;
        std::vector<HighlightMetricDef> highlightMetrics;
        MetricColumns columns;
        MetricColumns allColumns;
        std::vector<SessionDataModel> rows;
        std::vector<SessionDataModel> allRows;
        std::map<QString, QString> playerNames;
        DistanceUnit distanceUnit = DistanceUnit::meters;
        SpeedUnit speedUnit = SpeedUnit::kmh;
        std::function<void(const QString& playerId)> onOpenPlayer;
    };
    // The view's own choices; the owner keeps them across rebuilds.
    using ViewState = PlayertekMetricsViewState;

    PlayertekMetricsView(Input input, ViewState state = {}, QWidget* parent = nullptr);

    const Input& input() const { return input_; }
    const ViewState& viewState() const { return state_; }
    // Runs when the sort or the segment changes.
    void setOnViewStateChanged(std::function<void(const ViewState&)> fn) { onStateChanged_ = std::move(fn); }

    // As a header click on a metric column (its position among the metrics): a new column starts
    // ascending, the sorted one reverses.
    void sortByHeader(int metric);
    void selectSegment(const QString& segment);

    // Parts, for keyboard use and tests.
    QList<KvFilterChip*> segmentChips() const;
    QTableView* table() const { return table_; }
    PlayertekMetricsModel* model() const { return model_; }
    PlayertekMetricsHeader* header() const { return header_; }
    bool showsCards() const { return cards_ != nullptr; }
    QWidget* cards() const { return cards_; }
    QStringList highlightValues() const;
    // The shown segment's rows in their order: the headings ("Player", then label and unit
    // line), the count and one row's texts (the name first).
    QStringList headers() const;
    int rowCount() const;
    QStringList rowTexts(int row) const;

signals:
    void metricInfoRequested(const QString& metricKey);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void setState(ViewState next);
    QWidget* buildHighlights(const std::vector<SessionDataModel>& rows);
    QWidget* buildChips();
    QWidget* buildTable();
    QWidget* buildCards();
    void openRow(int sourceRow);

    Input input_;
    ViewState state_;
    std::function<void(const ViewState&)> onStateChanged_;
    std::vector<SegmentOption> segments_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QTableView* table_ = nullptr;
    PlayertekMetricsModel* model_ = nullptr;
    PlayertekMetricsHeader* header_ = nullptr;
    QWidget* cards_ = nullptr;
    bool narrow_ = false;
    bool rebuildQueued_ = false;
};

} // namespace kv
