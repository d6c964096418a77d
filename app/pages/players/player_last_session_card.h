#pragma once
// The "LAST SESSION" card of the performance page: the newest row's headline figures, a GPS
// quality warning, the sport-specific counts, the peak periods and the speed zones. A click
// opens the session when the row has one.

#include "app/components/banded_zone_datum.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

class KvLabel;

// The card's texts, pure.
struct LastSessionText {
    // "GPS 80%" below 80 %, else empty.
    static QString gpsChip(std::optional<double> percentage);
    // Whole minutes, halves away from zero: "2 min".
    static QString onPitch(int64_t seconds);
    // The sport-specific figures present, in order: label and value.
    static std::vector<std::pair<QString, QString>> sportSpecific(const SessionDataModel& row);
    // The three peak values ("— " when missing); empty when all three are missing.
    static QStringList peaks(const SessionDataModel& row, DistanceUnit unit);
    // The zones of the row with the five colours given; empty when none or the total is not above 0.
    static std::vector<BandedZoneDatum> zones(const SessionDataModel& row, const std::vector<QColor>& palette);
    // Each zone's weight: share of the total × 1000, rounded, within 1..1000.
    static std::vector<int> zoneWeights(const std::vector<BandedZoneDatum>& zones);
    // "Z1 30%  ·  Z2 70%"
    static QString zoneLegend(const std::vector<BandedZoneDatum>& zones);
};

// One figure: the label in upper case over the value.
class PlayerMiniStat : public KvWidget {
    Q_OBJECT
public:
    PlayerMiniStat(const QString& label, const QString& value, QWidget* parent = nullptr);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, value_;
};

class PlayerLastSessionCard : public KvTapWidget {
    Q_OBJECT
public:
    // A click asks to open the session details (a row without session id opens nothing).
    PlayerLastSessionCard(ProviderContainer& container, SessionDataModel row, QWidget* parent = nullptr);
    ~PlayerLastSessionCard() override;

    QString dateText() const { return date_; }
    QString gpsText() const { return LastSessionText::gpsChip(row_.gps_quality_percentage); }
    // "DISTANCE=5.4 km" for every figure shown, in order.
    QStringList figures() const;
    QStringList peakTexts() const { return LastSessionText::peaks(row_, distance_); }
    QString zoneLegend() const;
    bool opens() const { return row_.session_id.has_value(); }

signals:
    // The session details location.
    void sessionOpened(const QString& location);

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    void rebuild();
    ProviderContainer& container_;
    SessionDataModel row_;
    QString date_;
    DistanceUnit distance_ = DistanceUnit::meters;
    QWidget* body_ = nullptr;
    QList<PlayerMiniStat*> stats_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
