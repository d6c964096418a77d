/*
 * Builds the replay panel: status and time, four metric tiles, a speed gauge and the playback
 * controls. Three provider subscriptions store what they receive and call refresh, which rewrites
 * the widgets from state_, unit_ and speedUnit_. Input runs the other way: a playback control
 * first offers its action as a signal through requested, and calls the simulation notifier itself
 * only if that returns false. The panel's texts and buttons then change when new state arrives,
 * while the slider moves its knob at once. The tile, speed bar and slider at the end paint
 * themselves from values they hold.
 */
#include "app/pages/maps/live_metrics_dashboard.h"
#include "app/config/metric_catalog.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_menu_popup.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_tap_widget.h"
#include "app/design_system/kv_text.h"
#include "app/pages/maps/map_icon_action.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/display_preferences.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

namespace Glyph {
constexpr char32_t dot = 0xe061, pause = 0xe034, checkCircle = 0xe86c, error = 0xe000, circle = 0xe836,
                   close = 0xe5cd, ruler = 0xe41c, flame = 0xef55, flash = 0xe3e7, bolt = 0xea0b, speed = 0xe9e4,
                   stop = 0xe047, play = 0xe037, repeat = 0xe040, dataUsage = 0xe1af;
}

QColor dashboardMuted(const QWidget* w) {
    const KvThemeData& theme = KvTheme::of(w);
    // A theme that sets no onSurfaceVariant falls back to the muted ink of the design tokens.
    return theme.colorScheme.onSurfaceVariant.value_or(KvTokens::of(w).inkMuted);
}

QColor dashboardSurface(const QWidget* w) { return KvTheme::of(w).colorScheme.surface; }

// A fixed colour used as text: itself where it reads on the panel, else moved just enough.
QColor dashboardInk(const QWidget* w, const QColor& tone, const QColor& behind, double ratio) {
    // The alpha of behind also serves as the mixing amount, so a 10 % tint counts as 10 % of its
    // colour over the surface, and Qt::transparent leaves the plain surface. Callers ask for a
    // ratio of 4.5 for small text and 3.0 for icons and the large gauge figure.
    return KvTokens::of(w).readable(tone, mixColor(dashboardSurface(w), behind, behind.alphaF()), ratio);
}

// The status indicator: icon and word in the status colour.
class ReplayStatusView : public KvWidget {
public:
    explicit ReplayStatusView(QWidget* parent) : KvWidget(parent) {}
    void setStatus(SimulationState s) {
        status_ = s;
        setAccessibleName(LiveMetricsDashboard::statusWord(s));
        // The word decides the width, so the layout has to ask for sizeHint again: "COMPLETE"
        // needs more room than "LIVE".
        updateGeometry();
        update();
    }
    QString word() const { return LiveMetricsDashboard::statusWord(status_); }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), word(), KvText::kUnbounded, {.textScale = textScale()});
        // Icon 12, gap 4, the text and 1 spare pixel, rounded up: a word 30.2 wide gives 47.2, so
        // 48. paintEvent starts the text at 16, the same 12 + 4, and the two must change together.
        return QSize(int(std::ceil(12 + 4 + s.width() + 1)), int(std::ceil(std::max(12.0, s.height()))));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = dashboardInk(this, LiveMetricsDashboard::statusColor(status_), Qt::transparent, 4.5);
        paintKvIcon(p, QRectF(0, (height() - 12) / 2.0, 12, 12), KvIcon::material(LiveMetricsDashboard::statusIcon(status_)), 12, c);
        KvText::draw(p, QRectF(16, 0, width() - 16, height()), style().copyWith({.color = c}), word(),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .ellipsis = false, .textScale = textScale()});
    }

private:
    TextStyle style() const { return KvTheme::of(this).textTheme.labelSmall.copyWith({.fontWeight = 700}); }
    SimulationState status_ = SimulationState::idle;
};

// A chip of an icon and a short text; clickable when it has an action.
class ReplayChip : public KvTapWidget {
public:
    ReplayChip(char32_t icon, std::function<void()> action, QWidget* parent)
        : KvTapWidget(parent), icon_(icon), action_(std::move(action)) {
        // Tests the member, since the parameter has already been moved from. Without an action the
        // chip is a plain display that takes neither clicks nor keyboard focus.
        if (action_) {
            setFocusPolicy(Qt::StrongFocus);
            connect(this, &KvButtonBase::clicked, this, [this] { action_(); });
        } else {
            setClickable(false);
        }
    }
    void setText(const QString& text) {
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QSizeF s = KvText::measure(style(), text_, KvText::kUnbounded, {.textScale = textScale()});
        // Margin 10, icon 16, gap 6, text and margin 10 across; 12 more than the taller of icon
        // and text down. A text of 40 by 14 gives 82 by 28. paintEvent uses the same figures: the
        // text starts at 32 and loses 42 of the width.
        return QSize(int(std::ceil(10 + 16 + 6 + s.width() + 10)), int(std::ceil(std::max(16.0, s.height()) + 12)));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const KvTokens& t = tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hovering mixes in up to 6 % ink, and a chip without an action stays at 0. The text
        // colour below is checked against this mixed fill, so it stays readable while hovered.
        const QColor fill = mixColor(KvTheme::of(this).colorScheme.surfaceContainerHighest, t.ink, 0.06 * (action_ ? hoverValue() : 0.0));
        KvPaint::box(p, QRectF(rect()), 8, fill, hasFocus() ? t.accent : withOpacity(t.lineStrong, 0.4));
        const QColor ink = t.readable(dashboardMuted(this), fill);
        paintKvIcon(p, QRectF(10, (height() - 16) / 2.0, 16, 16), KvIcon::material(icon_), 16, ink);
        KvText::draw(p, QRectF(32, 0, width() - 42, height()), style().copyWith({.color = ink}), text_,
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .ellipsis = false, .textScale = textScale()});
    }

private:
    TextStyle style() const { return KvTheme::of(this).textTheme.labelMedium; }
    char32_t icon_;
    std::function<void()> action_;
    QString text_;
};

// The 40 × 4 handle at the panel's top left.
class ReplayHandle : public KvWidget {
public:
    explicit ReplayHandle(QWidget* parent) : KvWidget(parent) { setFixedSize(40, 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()), 2, withOpacity(KvTheme::of(this).colorScheme.outline, 0.3));
    }
};

KvLabel* dashboardLabel(const QString& text, const TextStyle& style, QWidget* parent) {
    return new KvLabel(text, style, KvColor::inkMuted, parent);
}

} // namespace

// ---- the panel -------------------------------------------------------------------------------

QString LiveMetricsDashboard::statusWord(SimulationState s) {
    // States without a case of their own, such as idle and ready, share the default. statusIcon
    // and statusColor divide the states the same way, so a new state needs a look at all three.
    switch (s) {
    case SimulationState::playing: return QStringLiteral("LIVE");
    case SimulationState::paused: return QStringLiteral("PAUSED");
    case SimulationState::completed: return QStringLiteral("COMPLETE");
    case SimulationState::error: return QStringLiteral("ERROR");
    default: return QStringLiteral("READY");
    }
}

char32_t LiveMetricsDashboard::statusIcon(SimulationState s) {
    switch (s) {
    case SimulationState::playing: return Glyph::dot;
    case SimulationState::paused: return Glyph::pause;
    case SimulationState::completed: return Glyph::checkCircle;
    case SimulationState::error: return Glyph::error;
    default: return Glyph::circle;
    }
}

QColor LiveMetricsDashboard::statusColor(SimulationState s) {
    switch (s) {
    case SimulationState::playing: return argb(0xFF4CAF50);
    case SimulationState::paused: return argb(0xFFFF9800);
    case SimulationState::completed: return argb(0xFF2196F3);
    case SimulationState::error: return argb(0xFFF44336);
    default: return argb(0xFF9E9E9E);
    }
}

QColor LiveMetricsDashboard::speedZoneColor(double s) {
    // The bounds are exclusive, tested from the top: 7.0 itself falls into the band above 5.5, and
    // 2.0 into the lowest. The speed is the raw figure from the metrics, before conversion to the
    // user's unit. SpeedBar::bandWeights is built on the same limits.
    if (s > 7.0) return argb(0xFFE91E63);
    if (s > 5.5) return argb(0xFF00BCD4);
    if (s > 2.0) return argb(0xFF42A5F5);
    return argb(0xFF9E9E9E);
}

QString LiveMetricsDashboard::speedText(double speed) { return numToString(speed) + QStringLiteral("x"); }

LiveMetricsDashboard::LiveMetricsDashboard(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("LiveMetricsDashboard"));
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    // Ties the panel's minimum size to the layout's, so the panel cannot be made smaller than its
    // rows need.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    // Header.
    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(0);
    header->addWidget(new ReplayHandle(this), 0, Qt::AlignVCenter);
    header->addSpacing(16);
    // The class is local to this file, so the member is held under a wider type and cast back in
    // refresh and statusText. Those casts are unchecked and rely on the object created here.
    status_ = new ReplayStatusView(this);
    header->addWidget(status_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* time = dashboardLabel(QString(), text.bodyMedium.copyWith({.family = QStringLiteral("monospace")}), this);
    time_ = time;
    // Labels in this list get their colour again on each refresh; a muted label left out would
    // keep its old colour after a theme change.
    mutedLabels_ << time;
    header->addWidget(time_, 0, Qt::AlignVCenter);
    header->addSpacing(12);
    close_ = new MapIconAction(Glyph::close, QStringLiteral("Close"), this, 20, 36);
    connect(close_, &MapIconAction::tapped, this, &LiveMetricsDashboard::closeRequested);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Metric tiles.
    auto* grid = new QHBoxLayout();
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setSpacing(16);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    left->setSpacing(12);
    right->setSpacing(12);
    distance_ = new LiveMetricTile(QStringLiteral("Distance"), Glyph::ruler, argb(0xFF42A5F5), this);
    hmld_ = new LiveMetricTile(QStringLiteral("HMLD"), Glyph::flame, argb(0xFFFF5722), this);
    sprints_ = new LiveMetricTile(QStringLiteral("Sprints"), Glyph::flash, argb(0xFFE91E63), this);
    hie_ = new LiveMetricTile(QStringLiteral("HIE"), Glyph::bolt, argb(0xFF7C4DFF), this);
    left->addWidget(distance_);
    left->addWidget(hmld_);
    right->addWidget(sprints_);
    right->addWidget(hie_);
    grid->addLayout(left, 1);
    grid->addLayout(right, 1);
    column->addLayout(grid);

    // Speed gauge.
    gauge_ = new QWidget(this);
    // The gauge has a container of its own so that refresh can hide the figure, bar and scale in
    // one call.
    auto* g = new QVBoxLayout(gauge_);
    g->setContentsMargins(16, 16, 16, 16);
    g->setSpacing(8);
    auto* valueRow = new QHBoxLayout();
    valueRow->setSpacing(0);
    valueRow->addStretch(1);
    auto* value = new KvLabel(QString(), text.displayMedium.copyWith({.fontWeight = 700}), KvColor::ink, gauge_);
    gaugeValue_ = value;
    valueRow->addWidget(gaugeValue_, 0, Qt::AlignBottom);
    auto* unit = dashboardLabel(QString(), text.titleMedium, gauge_);
    gaugeUnit_ = unit;
    // Lifts the small unit off the bottom edge to which both labels are aligned, nearer to the
    // foot of the large figure.
    unit->setContentsMargins(0, 0, 0, 8);
    mutedLabels_ << unit;
    valueRow->addWidget(unit, 0, Qt::AlignBottom);
    valueRow->addStretch(1);
    g->addLayout(valueRow);
    bar_ = new SpeedBar(gauge_);
    g->addWidget(bar_);
    auto* scale = new QHBoxLayout();
    scaleLow_ = dashboardLabel(QStringLiteral("0"), text.labelSmall, gauge_);
    scaleMid_ = dashboardLabel(QString(), text.labelSmall, gauge_);
    scaleHigh_ = dashboardLabel(QString(), text.labelSmall, gauge_);
    // The members have a wider type; the cast holds because dashboardLabel created all three.
    for (QWidget* l : {scaleLow_, scaleMid_, scaleHigh_}) mutedLabels_ << static_cast<KvLabel*>(l);
    scale->addWidget(scaleLow_);
    scale->addStretch(1);
    scale->addWidget(scaleMid_);
    scale->addStretch(1);
    scale->addWidget(scaleHigh_);
    g->addLayout(scale);
    column->addWidget(gauge_);

    // Playback controls.
    auto* controls = new QVBoxLayout();
    controls->setContentsMargins(16, 12, 16, 12);
    controls->setSpacing(8);
    slider_ = new ReplaySlider(this);
    connect(slider_, &ReplaySlider::moved, this, [this](double v) {
        // The slider sends a fraction from 0 to 1, not a time.
        if (!requested(&LiveMetricsDashboard::seekRequested, v)) container_.notifier(bLESimulationProvider).seekTo(v);
    });
    controls->addWidget(slider_);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    speedMenu_ = new QMenu(this);
    for (const auto& [label, speed] : {std::pair{"0.5x", 0.5}, {"1x", 1.0}, {"2x", 2.0}, {"5x", 5.0}, {"10x", 10.0}}) {
        QAction* a = speedMenu_->addAction(QString::fromLatin1(label));
        a->setCheckable(true);
        // The number is kept with the entry so that openSpeedMenu can compare it with the current
        // speed without parsing the label.
        a->setData(speed);
        connect(a, &QAction::triggered, this, [this, speed] {
            if (!requested(&LiveMetricsDashboard::playbackSpeedRequested, speed)) container_.notifier(bLESimulationProvider).setPlaybackSpeed(speed);
        });
    }
    speedChip_ = new ReplayChip(Glyph::speed, [this] { openSpeedMenu(); }, this);
    row->addWidget(speedChip_, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    stop_ = new MapIconAction(Glyph::stop, QStringLiteral("Stop"), this, 32, 44);
    connect(stop_, &MapIconAction::tapped, this, [this] {
        if (!requested(&LiveMetricsDashboard::stopRequested)) container_.notifier(bLESimulationProvider).stop();
    });
    play_ = new MapIconAction(Glyph::play, QStringLiteral("Play"), this, 40, 56);
    connect(play_, &MapIconAction::tapped, this, [this] { playPressed(); });
    loop_ = new MapIconAction(Glyph::repeat, QStringLiteral("Loop"), this, 32, 44);
    connect(loop_, &MapIconAction::tapped, this, [this] {
        if (!requested(&LiveMetricsDashboard::loopToggleRequested)) container_.notifier(bLESimulationProvider).toggleLoop();
    });
    for (QWidget* w : {static_cast<QWidget*>(stop_), static_cast<QWidget*>(play_), static_cast<QWidget*>(loop_)})
        row->addWidget(w, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    pointChip_ = new ReplayChip(Glyph::dataUsage, nullptr, this);
    row->addWidget(pointChip_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    controls->addLayout(row);
    column->addLayout(controls);

    // Chains the focus order as close, slider, speed, stop, play, loop. The point chip is left out
    // because it has no action and takes no focus.
    setTabOrder(close_, slider_);
    setTabOrder(slider_, speedChip_);
    setTabOrder(speedChip_, stop_);
    setTabOrder(stop_, play_);
    setTabOrder(play_, loop_);

    // The state object and all widgets have to exist before the subscriptions, because each
    // callback ends in refresh, which dereferences state_ and touches every part of the panel.
    state_ = std::make_unique<BLESimulationState>();
    // Keeps a copy of the state, which refresh, the speed menu and playPressed read later, outside
    // the callback.
    replaySub_ = container_.listen(bLESimulationProvider, [this](const BLESimulationState& s) {
        *state_ = s;
        refresh();
    }, true);
    unitSub_ = container_.listen(distanceUnitProvider, [this](const DistanceUnit& u) {
        unit_ = u;
        refresh();
    }, true);
    speedUnitSub_ = container_.listen(speedUnitProvider, [this](const SpeedUnit& u) {
        speedUnit_ = u;
        refresh();
    }, true);
}

LiveMetricsDashboard::~LiveMetricsDashboard() = default;

void LiveMetricsDashboard::openSpeedMenu() {
    // The marks are set anew at each opening, because Qt toggles a checkable action when it is
    // clicked, whatever speed then applies. The comparison is exact; a speed that is not among the
    // entries leaves them all unmarked.
    for (QAction* a : speedMenu_->actions()) a->setChecked(a->data().toDouble() == state_->playbackSpeed);
    popupMenuBeside(speedMenu_, speedChip_);
}

// Acts on the last state received. In idle and error a press does nothing.
void LiveMetricsDashboard::playPressed() {
    switch (state_->status) {
    case SimulationState::playing:
        if (!requested(&LiveMetricsDashboard::pauseRequested)) container_.notifier(bLESimulationProvider).pause();
        break;
    case SimulationState::paused:
        if (!requested(&LiveMetricsDashboard::resumeRequested)) container_.notifier(bLESimulationProvider).resume();
        break;
    case SimulationState::ready:
    case SimulationState::completed: // a finished replay goes back to its start and plays again
        // A completed replay sends two requests in one press, stop and then start, each offered as
        // a signal on its own. The status is not read again in between, so start follows whatever
        // state the stop leaves.
        if (state_->status == SimulationState::completed) {
            if (!requested(&LiveMetricsDashboard::stopRequested)) container_.notifier(bLESimulationProvider).stop();
        }
        if (!requested(&LiveMetricsDashboard::startRequested)) container_.notifier(bLESimulationProvider).start();
        break;
    default: break;
    }
}

// refresh stores colours computed from the theme as fixed values in the labels and buttons, so
// they would stay as they were if it did not run again.
void LiveMetricsDashboard::themeChanged() { refresh(); }

// Rewrites the whole panel from the stored state and units rather than tracking what changed, so
// any of the subscriptions or a theme change can call it in any order.
void LiveMetricsDashboard::refresh() {
    const QColor muted = dashboardInk(this, dashboardMuted(this), Qt::transparent, 4.5);
    for (KvLabel* l : mutedLabels_) l->setFixedColor(muted);
    const SimulationState st = state_->status;
    static_cast<ReplayStatusView*>(status_)->setStatus(st);
    static_cast<KvLabel*>(time_)->setText(state_->formattedPosition() + QStringLiteral(" / ") + state_->formattedDuration());

    // Without live metrics the tiles show the figures of a default-constructed LiveMetrics, while
    // the gauge further down is hidden.
    const LiveMetrics m = state_->liveMetrics.value_or(LiveMetrics{});
    // Kilometres get two decimals; with the other units the figure is shown whole.
    distance_->setValue(formatDistance(unit_, m.totalDistance, unit_ == DistanceUnit::kilometers ? 2 : 0), label(unit_));
    const MetricUnits units{unit_, speedUnit_};
    // The catalogue entries supply how a figure is converted and which unit it carries, so the
    // tile and the gauge follow the chosen units without arithmetic here.
    const MetricColumnDef& hmld = metricDef(QStringLiteral("hmld_distance_m"));
    const MetricColumnDef& speed = metricDef(QStringLiteral("max_speed_ms"));
    hmld_->setValue(metricFigure(hmld, m.hmldDistance, units, 0), metricUnit(hmld, units));
    sprints_->setValue(QString::number(m.sprintEfforts), QString());
    hie_->setValue(QString::number(m.hieCount), QString());

    // While hidden the gauge keeps its last texts; they are written again in the same pass that
    // shows it.
    gauge_->setVisible(state_->liveMetrics.has_value());
    if (state_->liveMetrics) {
        auto* value = static_cast<KvLabel*>(gaugeValue_);
        value->setText(metricFigure(speed, m.currentSpeed, units));
        static_cast<KvLabel*>(gaugeUnit_)->setText(QLatin1Char(' ') + metricUnit(speed, units));
        // The zone is chosen by the unconverted speed, so changing the unit never changes the
        // colour. The lower ratio of 3.0 suits the large type.
        value->setFixedColor(dashboardInk(this, speedZoneColor(m.currentSpeed), Qt::transparent, 3.0));
        // Before any maximum above zero is known, 10 stands in for it, so the bar has a range to
        // draw against.
        bar_->setSpeed(m.currentSpeed, m.maxSpeed > 0 ? m.maxSpeed : 10.0);
        static_cast<KvLabel*>(scaleMid_)->setText(QStringLiteral("Max: ") + metricText(speed, m.maxSpeed, units));
        // The upper end lies 20 % above the maximum: 8.0 gives 9.6, shown as 10 where the unit
        // needs no conversion.
        static_cast<KvLabel*>(scaleHigh_)->setText(toStringAsFixed(metricDisplayValue(speed, m.maxSpeed * 1.2, units), 0));
    }

    // Idle and error are left out. A disabled slider gets no mouse or key input from Qt, so no
    // seek can start in those states.
    const bool seekable = st == SimulationState::ready || st == SimulationState::playing || st == SimulationState::paused ||
                          st == SimulationState::completed;
    slider_->setEnabled(seekable);
    // setValue repaints without emitting moved, so progress coming in from the replay does not go
    // back out as a seek.
    slider_->setValue(std::clamp(state_->progress, 0.0, 1.0));
    static_cast<ReplayChip*>(speedChip_)->setText(speedText(state_->playbackSpeed));
    // Stop is not offered after completion; there the play button does the going back, see
    // playPressed.
    stop_->setEnabled(st == SimulationState::playing || st == SimulationState::paused);
    const bool playing = st == SimulationState::playing;
    // The icon shows what a press will do, not the current state: pause while playing, play
    // otherwise.
    play_->setIcon(playing ? Glyph::pause : Glyph::play, playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->setFill(KvTheme::of(this).colorScheme.primary);
    // The icon stays the same; its colour alone tells whether looping is on.
    loop_->setIconColor(state_->loopEnabled ? KvTheme::of(this).colorScheme.primary : dashboardMuted(this));
    static_cast<ReplayChip*>(pointChip_)->setText(QString::number(state_->dataPointCount) + QStringLiteral(" pts"));
    update();
}

QString LiveMetricsDashboard::statusText() const { return static_cast<ReplayStatusView*>(status_)->word(); }
QString LiveMetricsDashboard::timeText() const { return static_cast<KvLabel*>(time_)->text(); }
QString LiveMetricsDashboard::pointCountText() const { return static_cast<ReplayChip*>(pointChip_)->text(); }
QString LiveMetricsDashboard::gaugeValueText() const { return static_cast<KvLabel*>(gaugeValue_)->text(); }
// Removes the space that refresh puts in front of the unit to part it from the figure.
QString LiveMetricsDashboard::gaugeUnitText() const { return static_cast<KvLabel*>(gaugeUnit_)->text().trimmed(); }
QStringList LiveMetricsDashboard::gaugeScaleTexts() const {
    return {static_cast<KvLabel*>(scaleLow_)->text(), static_cast<KvLabel*>(scaleMid_)->text(),
            static_cast<KvLabel*>(scaleHigh_)->text()};
}

LiveMetricTile* LiveMetricsDashboard::tile(const QString& label) const {
    // Compares with the exact caption given in the constructor, case included; an unknown caption
    // gives null.
    for (LiveMetricTile* t : {distance_, hmld_, sprints_, hie_})
        if (t->label() == label) return t;
    return nullptr;
}

void LiveMetricsDashboard::paintEvent(QPaintEvent*) {
    // The layered shadow costs more than the rest of a replay frame: keep it in a pixmap.
    const qreal dpr = devicePixelRatioF();
    const QColor surface = dashboardSurface(this);
    // The pixmap is sized in device pixels: a panel of 400 by 300 at a ratio of 2 needs 800 by
    // 600.
    const QSize px = (QSizeF(size()) * dpr).toSize();
    // Redraws only when the pixel size, the device pixel ratio or the surface colour differs from
    // the kept pixmap. Anything else that comes to influence the background must join this test,
    // or the old picture stays.
    if (background_.isNull() || background_.size() != px || background_.devicePixelRatio() != dpr || backgroundSurface_ != surface.rgba()) {
        background_ = QPixmap(px);
        // With the ratio set, the painter below works in widget coordinates, and drawPixmap puts
        // the picture back at its logical size.
        background_.setDevicePixelRatio(dpr);
        background_.fill(Qt::transparent);
        // This painter ends with the block, before the pixmap it draws on is itself drawn below.
        QPainter b(&background_);
        b.setRenderHint(QPainter::Antialiasing);
        // Leaves 6 pixels free above the panel, where the shadow, shifted up by 2, can show.
        const QRectF panel = QRectF(rect()).adjusted(0, 6, 0, 0);
        KvPaint::shadows(b, panel, 16, {KvShadow{QPointF(0, -2), 10, 0, withOpacity(QColor(Qt::black), 0.1)}});
        b.fillPath(KvPaint::roundedPath(panel, 16, 0), surface);
        backgroundSurface_ = surface.rgba();
        ++backgroundDraws_;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
}

// ---- tile ------------------------------------------------------------------------------------

LiveMetricTile::LiveMetricTile(QString label, char32_t icon, QColor color, QWidget* parent)
    : KvWidget(parent), label_(std::move(label)), icon_(icon), color_(color) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LiveMetricTile::setValue(const QString& value, const QString& unit) {
    value_ = value;
    unit_ = unit;
    setAccessibleName(label_ + QStringLiteral(" ") + value + (unit.isEmpty() ? QString() : QStringLiteral(" ") + unit));
    // The size hint does not depend on the value, but its height follows the theme's type and the
    // text scale, so the layout is asked again here.
    updateGeometry();
    update();
}

QSize LiveMetricTile::sizeHint() const {
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    const double h = KvText::lineHeight(text.labelSmall, textScale()) + KvText::lineHeight(text.titleLarge, textScale());
    // The taller of the 20 pixel icon and the two text lines, plus 12 above and below. Lines of 14
    // and 24 give 38 + 24 = 62.
    return QSize(160, int(std::ceil(std::max(20.0, h) + 24)));
}

QSize LiveMetricTile::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void LiveMetricTile::paintEvent(QPaintEvent*) {
    const KvTextTheme& text = KvTheme::of(this).textTheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()), 8, withOpacity(color_, 0.1), withOpacity(color_, 0.3));
    // The same tint that fills the box, passed to dashboardInk so that contrast is judged against
    // the tinted surface.
    const QColor tint = withOpacity(color_, 0.1);
    // Shared by measuring and drawing, so the measured sizes match what is painted.
    const KvText::Options one{.alignment = Qt::AlignLeft | Qt::AlignTop, .maxLines = 1, .ellipsis = true, .textScale = textScale()};
    paintKvIcon(p, QRectF(12, (height() - 20) / 2.0, 20, 20), KvIcon::material(icon_), 20, dashboardInk(this, color_, tint, 3.0));
    const double x = 12 + 20 + 8;
    const double labelH = KvText::lineHeight(text.labelSmall, textScale());
    // Centres the two lines as one block: at height 62 with lines of 14 and 24 the caption starts
    // at 12 and the value at 26.
    const double top = (height() - labelH - KvText::lineHeight(text.titleLarge, textScale())) / 2.0;
    KvText::draw(p, QRectF(x, top, width() - x - 12, labelH), text.labelSmall.copyWith({.color = dashboardInk(this, dashboardMuted(this), tint, 4.5)}),
                 label_, one);
    const TextStyle valueStyle = text.titleLarge.copyWith({.fontWeight = 700, .color = dashboardInk(this, color_, tint, 4.5)});
    // The value is measured because the unit is placed 2 pixels after its end.
    const QSizeF vs = KvText::measure(valueStyle, value_, KvText::kUnbounded, one);
    const double valueTop = top + labelH;
    KvText::draw(p, QRectF(x, valueTop, vs.width() + 1, vs.height()), valueStyle, value_, one);
    if (!unit_.isEmpty()) {
        const TextStyle unitStyle = text.bodySmall.copyWith({.color = dashboardInk(this, dashboardMuted(this), tint, 4.5)});
        const QSizeF us = KvText::measure(unitStyle, unit_, KvText::kUnbounded, one);
        // Sets the foot of the smaller unit 2 pixels above that of the value: with the value at 26
        // and 24 high, a unit 14 high starts at 34 and ends at 48, the value at 50.
        KvText::draw(p, QRectF(x + vs.width() + 2, valueTop + vs.height() - us.height() - 2, us.width() + 1, us.height()),
                     unitStyle, unit_, one);
    }
}

// ---- speed bar -------------------------------------------------------------------------------

SpeedBar::SpeedBar(QWidget* parent) : KvWidget(parent) {
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(100);
    // The animation feeds shownFraction_, which is what paintEvent draws; speed_ already holds the
    // final value.
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownFraction_ = v.toDouble();
        update();
    });
}

double SpeedBar::fillFraction() const {
    const double s = scale();
    // A scale of zero or less gives an empty bar instead of a division by zero, and a speed beyond
    // the scale fills the bar without overrunning it.
    return s > 0 ? std::clamp(speed_ / s, 0.0, 1.0) : 0.0;
}

// Turns the zones 0 to 2, 2 to 5.5, 5.5 to 7 and 7 to the end into rounded percentages of the
// scale. A scale of 12 gives 17, 29, 13 and 42, which add up to 101, so users must divide by the
// sum and not by 100. Below a scale of 7 the last weight can be negative.
std::array<int, 4> SpeedBar::bandWeights(double scale) {
    const auto w = [scale](double part) { return int(std::round(part / scale * 100)); };
    return {w(2), w(3.5), w(1.5), w(scale - 7)};
}

void SpeedBar::setSpeed(double speed, double maximum) {
    speed_ = speed;
    maximum_ = maximum;
    // Worked out after the fields are stored, since fillFraction reads them.
    const double target = fillFraction();
    // A bar that is not on screen takes its target at once; there is nobody to see it slide.
    if (!isVisible()) {
        shownFraction_ = target;
        update();
        return;
    }
    // Restarts from the fraction now shown rather than the previous target, so a value that
    // arrives during the 100 ms run carries on without a jump.
    anim_->stop();
    anim_->setStartValue(shownFraction_);
    anim_->setEndValue(target);
    anim_->start();
}

void SpeedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KvColorScheme& cs = KvTheme::of(this).colorScheme;
    const QRectF r(rect());
    QPainterPath clip;
    clip.addRoundedRect(r, 4, 4);
    // Keeps the square-cornered bands inside the bar's rounded ends.
    p.setClipPath(clip);
    p.fillRect(r, cs.surfaceContainerHighest.isValid() ? cs.surfaceContainerHighest : cs.surface);
    const auto weights = bandWeights(scale());
    // The solid colours of speedZoneColor from slowest to fastest, in the order of bandWeights; a
    // change to one needs the same change in the others.
    const quint32 colours[] = {0xFF9E9E9E, 0xFF42A5F5, 0xFF00BCD4, 0xFFE91E63};
    int total = 0;
    // Negative weights count as zero here and are skipped below, and a total of zero skips the
    // loop and with it the division.
    for (int w : weights) total += std::max(0, w);
    double x = 0;
    for (int i = 0; i < 4 && total > 0; ++i) {
        if (weights[std::size_t(i)] <= 0) continue;
        // Dividing by the total makes the bands fill the bar exactly: 17, 29, 13 and 42 on a width
        // of 202 become 34, 58, 26 and 84.
        const double w = r.width() * weights[std::size_t(i)] / total;
        p.fillRect(QRectF(x, 0, w, r.height()), withOpacity(argb(colours[i]), 0.3));
        x += w;
    }
    const double fw = r.width() * shownFraction_;
    if (fw > 0) {
        // The colour follows the new speed at once, while the width is still sliding towards it.
        const QColor zone = LiveMetricsDashboard::speedZoneColor(speed_);
        QLinearGradient g(QPointF(0, 0), QPointF(fw, 0));
        g.setColorAt(0, zone);
        g.setColorAt(1, withOpacity(zone, 0.7));
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, fw, r.height()), 4, 4);
        p.fillPath(fill, g);
    }
}

// ---- slider ----------------------------------------------------------------------------------

ReplaySlider::ReplaySlider(QWidget* parent) : KvWidget(parent) {
    // Needed for the arrow keys, which reach the slider only while it has focus.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(20);
    setAccessibleName(QStringLiteral("Replay position"));
    setClickable(true);
}

// For values coming from outside: it emits nothing, unlike seekAt and the arrow keys.
void ReplaySlider::setValue(double v) {
    value_ = std::clamp(v, 0.0, 1.0);
    update();
}

void ReplaySlider::seekAt(double x) {
    // The track is inset by 6 pixels on each side, the knob's radius. At a width of 212 it is 200
    // long, so x = 106 gives 0.5 and x = 2 is clamped to 0. The lower limit of 1 avoids dividing
    // by zero in a very narrow widget.
    const double track = std::max(1.0, width() - 12.0);
    // Set before the signal goes out, so the knob follows the pointer without waiting for the
    // replay's answer.
    value_ = std::clamp((x - 6.0) / track, 0.0, 1.0);
    update();
    emit moved(value_);
}

void ReplaySlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) seekAt(e->position().x());
}

void ReplaySlider::mouseMoveEvent(QMouseEvent* e) {
    // Move events report no single button, so the held ones are tested. Each move of a drag emits
    // a seek, not just the release.
    if (e->buttons() & Qt::LeftButton) seekAt(e->position().x());
}

void ReplaySlider::keyPressEvent(QKeyEvent* e) {
    // One press moves by 1 % of the replay, however long it is. The step of zero marks keys the
    // slider does not use, which go on to the base class.
    const double step = e->key() == Qt::Key_Right ? 0.01 : e->key() == Qt::Key_Left ? -0.01 : 0.0;
    if (step == 0.0) {
        KvWidget::keyPressEvent(e);
        return;
    }
    // At either end the value stays put, but moved is still emitted.
    value_ = std::clamp(value_ + step, 0.0, 1.0);
    update();
    emit moved(value_);
}

void ReplaySlider::paintEvent(QPaintEvent*) {
    const KvTokens& t = tokens();
    const QColor primary = KvTheme::of(this).colorScheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Must match the geometry in seekAt, so that the knob is drawn where the pointer clicked: at 6
    // + track × value.
    const double track = width() - 12.0;
    const double cy = height() / 2.0;
    // Fades track and knob alike while the slider is disabled.
    const double opacity = isEnabled() ? 1.0 : 0.38;
    KvPaint::box(p, QRectF(6, cy - 2, track, 4), 2, withOpacity(primary, 0.24 * opacity));
    KvPaint::box(p, QRectF(6, cy - 2, track * value_, 4), 2, withOpacity(primary, opacity));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(primary, opacity));
    p.drawEllipse(QPointF(6 + track * value_, cy), 6, 6);
    if (hasFocus()) KvPaint::focusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, t.accent);
}

} // namespace kv
