#pragma once

#include "app/config/metric_catalog.h"
#include "app/config/sport_metric_config.h"
#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"

#include <QString>
#include <map>
#include <vector>

namespace kv {

class KvScrollArea;

// Stands where the team metric table of a session goes: one row per full-session row (the
// player's name, else the start of the player id) and one column per shown metric, in the
// display units; "—" for a missing value. Scrolls sideways when the columns do not fit.
class PlayertekMetricsViewStandIn : public KvWidget {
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
    };
    explicit PlayertekMetricsViewStandIn(Input input, QWidget* parent = nullptr);

    const Input& input() const { return input_; }
    // "PLAYER" and the column labels (with the unit in brackets when there is one).
    QStringList headers() const;
    // The texts of one row, the name first.
    QStringList rowTexts(size_t row) const;
    size_t rowCount() const { return input_.rows.size(); }

private:
    Input input_;
    KvScrollArea* scroll_;
};

} // namespace kv
