#pragma once
// The headline band of a player's analytics: who the player is, the session intensity and the
// comparisons in effect, and five key figures, each with its difference against the chosen
// comparison; a new top-speed best is announced under it. A click on a figure reports its key.

#include "app/design_system/kv_widget.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/models/session_data_model.h"
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"
#include "platform/state/provider.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace kv {

class HeroMetricTile;
class KvBadge;
class KvLabel;

class MacOSAnalyticsHeroStrip : public KvWidget {
    Q_OBJECT
public:
    struct Inputs {
        SessionDataModel row;
        QString playerName;
        std::optional<QString> positionLabel;
        QString minutesLabel;
        QString contextLine;
        std::optional<QString> pbAlert;
        HeroReferences references;
    };
    MacOSAnalyticsHeroStrip(ProviderContainer& container, Inputs inputs, QWidget* parent = nullptr);
    ~MacOSAnalyticsHeroStrip() override;

    // The figures' keys in order: "distance", "speed", "hsr", "sprints", "load".
    static const QStringList& metricKeys();
    HeroMetricTile* tile(const QString& key) const;
    QString initialText() const;
    QString summaryText() const;
    // The intensity chip's text; empty without one.
    QString intensityText() const;
    bool showsPbBanner() const;

signals:
    // A figure's tile was tapped (its key).
    void metricTapped(const QString& key);

private:
    void refresh();
    ProviderContainer& container_;
    Inputs inputs_;
    QWidget* initial_ = nullptr;
    KvLabel* summary_ = nullptr;
    KvBadge* chip_ = nullptr;
    QWidget* banner_ = nullptr;
    std::vector<HeroMetricTile*> tiles_;
    std::vector<ProviderSubscription> watches_;
};

// One key figure: label over value and unit, with its difference under them; the emphasised one
// is filled with the accent, the others take the raised fill under the pointer (100 ms).
class HeroMetricTile : public KvTapWidget {
    Q_OBJECT
public:
    HeroMetricTile(QString key, QString label, bool emphasised, QWidget* parent = nullptr);
    void setFigure(QString value, QString unit, HeroDelta delta);
    QString key() const { return key_; }
    QString valueText() const { return value_; }
    QString unitText() const { return unit_; }
    // "+4.2%" or empty, and the label under it.
    QString deltaText() const;
    std::optional<QString> deltaLabel() const { return delta_.percent ? delta_.label : std::nullopt; }
    // The colour the difference is drawn in.
    QColor deltaColor() const;
    // The fill now (follows the hover animation).
    QColor fillColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void metricTapped(const QString& key);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_, label_;
    bool emphasised_;
    QString value_, unit_;
    HeroDelta delta_;
};

} // namespace kv
