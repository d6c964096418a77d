#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/display_units.h"
#include "platform/state/provider.h"

#include <QList>
#include <QStringList>
#include <array>
#include <QPixmap>
#include <QMetaMethod>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace kv {

enum class SimulationState;
struct BLESimulationState;
class MapIconAction;
class LiveMetricTile;
class ReplaySlider;
class SpeedBar;

// The bottom panel of a replayed recording: status and time, four running metrics, the current
// speed against the maximum, and the replay's controls (seek, speed, stop, play or pause, loop).
// It holds no state: every change of the replay or of the distance unit refreshes it. Its controls
// drive the replay holder, unless something listens to the matching signal, which then does.
class LiveMetricsDashboard : public KvWidget {
    Q_OBJECT
public:
    explicit LiveMetricsDashboard(ProviderContainer& container, QWidget* parent = nullptr);
    ~LiveMetricsDashboard() override;

    // Status word, icon and colour by replay status.
    static QString statusWord(SimulationState s);
    static char32_t statusIcon(SimulationState s);
    static QColor statusColor(SimulationState s);
    // The zone colour of a speed in m/s.
    static QColor speedZoneColor(double speedMs);
    // The speed chip's text ("1.0x").
    static QString speedText(double speed);

    // Parts, for tests.
    QString statusText() const;
    QString timeText() const;
    LiveMetricTile* tile(const QString& label) const;
    QWidget* speedGauge() const { return gauge_; }
    SpeedBar* speedBar() const { return bar_; }
    ReplaySlider* slider() const { return slider_; }
    MapIconAction* stopButton() const { return stop_; }
    MapIconAction* playButton() const { return play_; }
    MapIconAction* loopButton() const { return loop_; }
    MapIconAction* closeButton() const { return close_; }
    QWidget* speedChip() const { return speedChip_; }
    QMenu* speedMenu() const { return speedMenu_; }
    QString pointCountText() const;
    QString gaugeValueText() const;
    QString gaugeUnitText() const;
    QStringList gaugeScaleTexts() const;

signals:
    void seekRequested(double fraction);
    void playbackSpeedRequested(double speed);
    void stopRequested();
    void pauseRequested();
    void resumeRequested();
    void startRequested();
    void loopToggleRequested();
    // The close button was tapped.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void themeChanged() override;

private:
    void refresh();
    void playPressed();
    void openSpeedMenu();
    // Emits the control's signal when it is listened to, else runs it on the replay holder.
    template <typename Signal, typename... Args>
    bool requested(Signal signal, Args... args) {
        if (!isSignalConnected(QMetaMethod::fromSignal(signal))) return false;
        emit(this->*signal)(args...);
        return true;
    }

    ProviderContainer& container_;
    ProviderSubscription replaySub_, unitSub_, speedUnitSub_;
    std::unique_ptr<BLESimulationState> state_;
    DistanceUnit unit_ = DistanceUnit::meters;
    SpeedUnit speedUnit_ = SpeedUnit::ms;

    QWidget* status_ = nullptr;
    QWidget* time_ = nullptr;
    MapIconAction* close_ = nullptr;
    LiveMetricTile *distance_ = nullptr, *hmld_ = nullptr, *sprints_ = nullptr, *hie_ = nullptr;
    QWidget* gauge_ = nullptr;
    QWidget* gaugeValue_ = nullptr;
    QWidget* gaugeUnit_ = nullptr;
    SpeedBar* bar_ = nullptr;
    QWidget *scaleLow_ = nullptr, *scaleMid_ = nullptr, *scaleHigh_ = nullptr;
    ReplaySlider* slider_ = nullptr;
    QWidget* speedChip_ = nullptr;
    QMenu* speedMenu_ = nullptr;
    MapIconAction *stop_ = nullptr, *play_ = nullptr, *loop_ = nullptr;
    QWidget* pointChip_ = nullptr;
    QList<class KvLabel*> mutedLabels_;
    // The panel's shadow and surface, drawn once per size, pixel ratio and surface colour.
    QPixmap background_;
    QRgb backgroundSurface_ = 0;

public:
    // How often the background was drawn anew, for tests.
    int backgroundDraws() const { return backgroundDraws_; }

private:
    int backgroundDraws_ = 0;
};

// One running metric: icon, label, value and unit on a tint of its colour.
class LiveMetricTile : public KvWidget {
    Q_OBJECT
public:
    LiveMetricTile(QString label, char32_t icon, QColor color, QWidget* parent = nullptr);
    void setValue(const QString& value, const QString& unit);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QString unit() const { return unit_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString label_, value_, unit_;
    char32_t icon_;
    QColor color_;
};

// The speed bar: zone bands under a fill of the current speed's zone colour.
class SpeedBar : public KvWidget {
    Q_OBJECT
public:
    explicit SpeedBar(QWidget* parent = nullptr);
    void setSpeed(double speed, double maximum);
    double scale() const { return maximum_ * 1.2; }
    double fillFraction() const;
    // The four band weights (grey, blue, cyan, pink); a weight of zero or below takes no width.
    static std::array<int, 4> bandWeights(double scale);
    QSize sizeHint() const override { return QSize(200, 8); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double speed_ = 0, maximum_ = 10;
    double shownFraction_ = 0;
    class QVariantAnimation* anim_ = nullptr;
};

// The replay's progress slider: drag or arrow keys seek; disabled outside a loaded replay.
class ReplaySlider : public KvWidget {
    Q_OBJECT
public:
    explicit ReplaySlider(QWidget* parent = nullptr);
    void setValue(double v);
    double value() const { return value_; }
    QSize sizeHint() const override { return QSize(200, 20); }

signals:
    void moved(double value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void seekAt(double x);
    double value_ = 0;
};

} // namespace kv
