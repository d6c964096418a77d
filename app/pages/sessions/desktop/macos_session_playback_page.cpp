/*
 * Holds the playback page together: it builds the toolbar and the fixed widgets, loads the
 * recorded file and keeps the screen in step with the simulation provider. Provider changes do not
 * touch the widgets directly. They start a short timer, and applyFrame then derives the wanted
 * body, caption, track position and metrics panel from the current state in one pass. User actions
 * that should show at once call flushFrame, which takes the same path without the delay. Leaving
 * through close stops the replay before it navigates away.
 */
#include "app/pages/sessions/desktop/macos_session_playback_page.h"
#include "app/config/metric_catalog.h"
#include "app/pages/sessions/desktop/macos_session_playback_parts.h"

#include "app/config/route_paths.h"
#include "app/components/gps_track_view.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/maps/live_metrics_dashboard.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/playback_action_sheet.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/display_preferences.h"
#include "app/providers/services/export_actions.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The delay in milliseconds between a change and the frame that shows it. It limits the timer to
// about 62 updates a second (1000 / 16).
constexpr int kPlaybackFrameMs = 16;

// "Metrics" with a chevron (left while the panel is wanted).
KvButton* playbackMetricsToggle(QWidget* parent) {
    auto* b = new KvButton({.normal = {{}, KvColor::lineStrong, KvColor::ink},
                            .hover = KvButtonColors{KvColor::raised, KvColor::lineStrong, KvColor::ink},
                            .radius = 6,
                            .inset = 0.5,
                            .text = KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600}),
                            .iconSize = 14,
                            .iconGap = 6,
                            .padX = 10,
                            .height = 30},
                           QStringLiteral("Metrics"), DesktopIcons::chevronLeft(), parent);
    b->setObjectName(QStringLiteral("playbackMetricsToggle"));
    return b;
}

// The toolbar's strip: the surface with a bottom border.
class PlaybackBar : public KvWidget {
public:
    PlaybackBar() { setObjectName(QStringLiteral("playbackToolbar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        // The border takes the lowest pixel row, which buildToolbar keeps free with a bottom
        // margin of 1.
        p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
    }
};

} // namespace

// ---- pure rules ----------------------------------------------------------------------------------

QString MacOSSessionPlaybackPage::fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

int MacOSSessionPlaybackPage::currentIndex(double progress, int n) {
    if (n <= 0) return 0;
    const double at = std::round(progress * double(n)); // halves away from zero
    // Written as a negation so that NaN, for which each comparison is false, also ends at 0 along
    // with negative values.
    if (!(at >= 0)) return 0;
    // The limit is applied while the value is still a double, because converting one that is too
    // large for int is undefined.
    return int(std::min(at, double(n - 1)));
}

// The switch has no default, so a compiler can warn when a new state lacks a badge. The return
// after it covers a value outside the enumerators.
MacOSSessionPlaybackPage::Badge MacOSSessionPlaybackPage::badgeFor(SimulationState s) {
    switch (s) {
    case SimulationState::idle: return {QStringLiteral("IDLE"), kPlaybackGrey};
    case SimulationState::loading: return {QStringLiteral("LOADING"), kPlaybackGrey};
    case SimulationState::ready: return {QStringLiteral("READY"), kPlaybackGrey};
    case SimulationState::playing: return {QStringLiteral("LIVE"), kPlaybackGreen};
    case SimulationState::paused: return {QStringLiteral("PAUSED"), kPlaybackOrange};
    case SimulationState::completed: return {QStringLiteral("COMPLETE"), kPlaybackBlue};
    case SimulationState::error: return {QStringLiteral("ERROR"), kPlaybackRed};
    }
    return {QStringLiteral("IDLE"), kPlaybackGrey};
}

std::array<MacOSSessionPlaybackPage::Zone, 4> MacOSSessionPlaybackPage::zonesOf(const LiveMetrics& m) {
    const std::array<double, 4> d = m.zoneDistances();
    // The bands under the names the zone cards give them ("HSR Distance" includes the sprint band).
    const auto zone = [&m](const char* label, double distance, QColor color) {
        // The share is taken of the total distance, so 100 m out of 400 m gives 0.25. With a total
        // of 0 it is 0 and no division takes place.
        return Zone{speedBandLabel(QString::fromLatin1(label)), distance, m.totalDistance > 0 ? distance / m.totalDistance : 0.0, color};
    };
    return {zone("Walking", d[0], kPlaybackGrey), zone("Active", d[1], kPlaybackBlue), zone("HSR", d[2], kPlaybackCyan),
            zone("Sprint", d[3], kPlaybackPink)};
}

MacOSSessionPlaybackPage::Intensity MacOSSessionPlaybackPage::intensityOf(const LiveMetrics& m) {
    // The session row's band: red is the hardest.
    const QString band = m.intensity().value_or(QString());
    if (band == QLatin1String("RED")) return {QStringLiteral("High Intensity"), QStringLiteral("Match-like activity levels"), kPlaybackRed};
    if (band == QLatin1String("AMBER")) return {QStringLiteral("Moderate Intensity"), QStringLiteral("Good training load"), kPlaybackOrange};
    if (band == QLatin1String("GREEN")) return {QStringLiteral("Low Intensity"), QStringLiteral("Light activity / skill work"), kPlaybackGreen};
    // Reached when the metrics have no band, which value_or turned into an empty string, and also
    // for a band name not listed above.
    return {QStringLiteral("Not Rated"), QStringLiteral("Under a minute or 50 m played"), kPlaybackGrey};
}

// ---- the page ------------------------------------------------------------------------------------

MacOSSessionPlaybackPage::MacOSSessionPlaybackPage(ProviderContainer& container, QString filePath, std::optional<QString> sessionName,
                                                   KvNavigator& navigation, MapWebSurfaceFactory mapFactory, QWidget* parent)
    : KvWidget(parent), container_(container), filePath_(std::move(filePath)), sessionName_(std::move(sessionName)),
      navigation_(navigation), mapFactory_(std::move(mapFactory)) {
    setObjectName(QStringLiteral("MacOSSessionPlaybackPage"));
    // Lets the page itself hold the keyboard focus, which showEvent gives it.
    setFocusPolicy(Qt::StrongFocus);
    frame_ = new QTimer(this);
    // One shot per change: the first change starts the timer, and those that arrive before it
    // fires are covered by the same frame.
    frame_->setSingleShot(true);
    frame_->setInterval(kPlaybackFrameMs);
    connect(frame_, &QTimer::timeout, this, [this] { applyFrame(); });

    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // The toolbar comes first in the column. It also creates the caption and the export button,
    // which applyFrame uses without a null check, so it has to exist before any frame runs.
    buildToolbar();
    bodyRow_ = new QWidget(this);
    bodyRow_->setObjectName(QStringLiteral("playbackBody"));
    auto* row = new QHBoxLayout(bodyRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    root_->addWidget(bodyRow_, 1);
    panel_ = new PlaybackMetricsPanel;
    auto* panelScroll = new KvScrollArea(panel_);
    panelScroll->setObjectName(QStringLiteral("playbackMetricsScroll"));
    panelScroll->setFixedWidth(280);
    panelScroll->setWidgetResizable(true);
    row->addWidget(panelScroll);
    // Starts hidden. applyFrame shows it once loading is over, metrics exist and the user wants
    // the panel.
    panelScroll->hide();
    dashboard_ = new LiveMetricsDashboard(container_, this);
    connect(dashboard_, &LiveMetricsDashboard::closeRequested, this, [this] { close(); });
    root_->addWidget(dashboard_);

    // The subscription keeps the replay holder alive while the page is there.
    watch_ = container_.listen(bLESimulationProvider, [this](const BLESimulationState&) { scheduleFrame(); });
    // The unit settings are watched as well, because the distances in the metrics panel are
    // written in those units and would otherwise stay in the old ones until the next replay
    // update.
    distanceWatch_ = container_.listen(distanceUnitProvider, [this](const DistanceUnit&) { scheduleFrame(); });
    speedWatch_ = container_.listen(speedUnitProvider, [this](const SpeedUnit&) { scheduleFrame(); });
    // Built directly and not through a frame, so that the page has a body from the start.
    buildBody(Body::loading);
    // The load starts with the event loop's next turn, so the loading panel is the first thing shown.
    QTimer::singleShot(0, this, [this] { spawn(loadData(QPointer<MacOSSessionPlaybackPage>(this)), "MacOSSessionPlaybackPage.load"); });
}

MacOSSessionPlaybackPage::~MacOSSessionPlaybackPage() {
    // Leaving the page always stops the replay.
    if (!stopped_) container_.notifier(bLESimulationProvider).stop();
    // Closed after the stop above, which still needs the replay holder that this subscription
    // keeps alive.
    watch_.close();
}

const BLESimulationState& MacOSSessionPlaybackPage::simState() const { return container_.read(bLESimulationProvider); }

QString MacOSSessionPlaybackPage::title() const { return sessionName_.value_or(QStringLiteral("Session Playback")); }

// Fills the bar from left to right in the order of the calls. The buttons are kept in members
// because later frames and toggles change them.
void MacOSSessionPlaybackPage::buildToolbar() {
    auto* bar = new PlaybackBar;
    toolbar_ = bar;
    bar->setFixedHeight(KvLook::of(this).toolbarHeight);
    auto* h = new QHBoxLayout(bar);
    // The bottom margin of 1 keeps the controls off the border line that PlaybackBar paints.
    h->setContentsMargins(12, 0, 16, 1);
    h->setSpacing(10);
    auto* close = new KvIconButton(DesktopIcons::close(), QStringLiteral("Close"), 20, KvColor::ink, bar);
    close->setObjectName(QStringLiteral("pageBack"));
    connect(close, &KvButtonBase::tapped, this, [this] { this->close(); });
    close_ = close;
    h->addWidget(close);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->setContentsMargins(0, 0, 0, 0);
    titleLabel_ = new KvLabel(title(), KvTheme::sansStyle({.fontSize = KvLook::of(this).toolbarTitleText, .fontWeight = 700}), KvColor::ink, bar);
    titleLabel_->setObjectName(QStringLiteral("playbackTitle"));
    titleLabel_->setReadableOn(KvColor::surface);
    titleLabel_->setEllipsis(true);
    // Together with the ellipsis this lets a long session name shrink to 60 pixels before it
    // pushes the buttons out of the bar.
    titleLabel_->setMinimumWidth(60);
    titles->addStretch(1);
    titles->addWidget(titleLabel_);
    caption_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, bar);
    caption_->setObjectName(QStringLiteral("playbackCaption"));
    caption_->setReadableOn(KvColor::surface);
    caption_->hide();
    titles->addWidget(caption_);
    titles->addStretch(1);
    h->addLayout(titles, 1);
    // Must be set before the next call, which puts the view switch at the current end of this row.
    // That is why the call stands between the titles and the metrics button.
    toolbarRow_ = h;
    rebuildViewSwitch();
    auto* metrics = playbackMetricsToggle(bar);
    connect(metrics, &KvButtonBase::tapped, this, [this] { toggleMetricsPanel(); });
    metricsButton_ = metrics;
    h->addWidget(metrics, 0, Qt::AlignVCenter);
    auto* exportButton = new KvIconButton(DesktopIcons::export_(), QStringLiteral("Export"), 20, KvColor::ink, bar);
    exportButton->setObjectName(QStringLiteral("playbackExport"));
    connect(exportButton, &KvButtonBase::tapped, this, [this] { spawn(showExportOptions(QPointer<MacOSSessionPlaybackPage>(this)), "Playback.export"); });
    // Export stays off until applyFrame finds live metrics. showExportOptions checks for them once
    // more.
    exportButton->setActive(false);
    export_ = exportButton;
    h->addWidget(exportButton, 0, Qt::AlignVCenter);
    auto* help = new KvIconButton(DesktopIcons::helpCircle(), QStringLiteral("Help"), 20, KvColor::ink, bar);
    help->setObjectName(QStringLiteral("playbackHelp"));
    connect(help, &KvButtonBase::tapped, this, [this] { showHelp(); });
    help_ = help;
    h->addWidget(help, 0, Qt::AlignVCenter);
    root_->addWidget(bar);
}

// Loads the file and turns the outcome into error_ and points_. It serves both the first load and
// Retry, so it begins by resetting what an earlier run left behind.
QCoro::Task<void> MacOSSessionPlaybackPage::loadData(QPointer<MacOSSessionPlaybackPage> self) {
    if (!self) co_return;
    self->loading_ = true;
    self->error_.reset();
    // Shows the loading panel now, after loading_ is set and the old error is cleared, since
    // wantedBody reads both.
    self->flushFrame();
    ProviderContainer* c = &self->container_;
    // Path and session id are copied, because the page may be destroyed while the load is waiting.
    const QString path = self->filePath_;
    const std::optional<QString> sessionId = self->sessionId_;
    // A thrown error is parked in a local, since the page has to be checked before anything is
    // written to it.
    std::optional<QString> thrown;
    try {
        auto load = c->notifier(bLESimulationProvider).loadFromFile(path, sessionId);
        co_await std::move(load);
    } catch (const std::exception& e) {
        thrown = exceptionText(e);
    }
    if (!self) co_return;
    const BLESimulationState& s = c->read(bLESimulationProvider);
    // An exception takes precedence over the provider's own error state. A failed state without a
    // message still sets error_, to an empty string, because wantedBody tests whether it is set
    // and not whether it has text.
    if (thrown) self->error_ = thrown;
    else if (s.status == SimulationState::error) self->error_ = s.errorMessage.value_or(QString());
    // loading_ has to be cleared and points_ filled before the flush: with loading_ set the
    // loading panel would stay, and without the points the track panel would have nothing to draw.
    self->loading_ = false;
    self->points_ = c->notifier(bLESimulationProvider).allDataPoints();
    self->flushFrame();
}

// Stops the replay first, then goes back, with the sessions path as the fallback destination.
void MacOSSessionPlaybackPage::close() {
    container_.notifier(bLESimulationProvider).stop();
    navigation_.backOr(paths::sessions());
}

// Replaces the Map/2D control with a new one whose selection comes from mapView_. On the first
// call there is no old control, at stays -1 and the new one is appended.
void MacOSSessionPlaybackPage::rebuildViewSwitch() {
    int at = -1;
    if (viewSwitch_) {
        // The position is read while the old control is still in the row. Inserting there keeps
        // the new one between the titles and the metrics button.
        at = toolbarRow_->indexOf(viewSwitch_);
        viewSwitch_->hide();
        viewSwitch_->deleteLater();
    }
    viewSwitch_ = new AnalyticsSegmentGroup({{QStringLiteral("map"), QStringLiteral("Map")}, {QStringLiteral("2d"), QStringLiteral("2D")}},
                                            mapView_ ? QStringLiteral("map") : QStringLiteral("2d"), toolbar_);
    connect(viewSwitch_, &AnalyticsSegmentGroup::optionChosen, this, [this](const QString& v) {
        const bool map = v == QLatin1String("map");
        // Switching replaces the very control that is sending this signal, so the change waits for
        // the next turn of the event loop. With the page as context, the call is dropped if the
        // page is gone by then.
        QTimer::singleShot(0, this, [this, map] { setMapView(map); });
    });
    viewSwitch_->setObjectName(QStringLiteral("playbackViewSwitch"));
    if (at >= 0) toolbarRow_->insertWidget(at, viewSwitch_, 0, Qt::AlignVCenter);
    else toolbarRow_->addWidget(viewSwitch_, 0, Qt::AlignVCenter);
    if (toolbar_->isVisible()) viewSwitch_->show();
}

// Choosing the current view does nothing. Otherwise mapView_ is set first, because both the new
// switch and the new track panel read it.
void MacOSSessionPlaybackPage::setMapView(bool map) {
    if (map == mapView_) return;
    mapView_ = map;
    rebuildViewSwitch();
    // Just the track panel depends on the view. When another panel stands, the choice takes effect
    // once the track is built.
    if (body_ == Body::track) buildBody(Body::track);
    flushFrame();
}

void MacOSSessionPlaybackPage::toggleMetricsPanel() {
    // Records the user's wish, which holds even while there are no metrics to show. applyFrame
    // combines it with the other conditions.
    metricsPanel_ = !metricsPanel_;
    // The member has a more general type, so the cast relies on buildToolbar having stored the
    // button made by playbackMetricsToggle.
    static_cast<KvButton*>(metricsButton_)->setIcon(metricsPanel_ ? DesktopIcons::chevronLeft() : DesktopIcons::chevronRight());
    flushFrame();
}

void MacOSSessionPlaybackPage::scheduleFrame() {
    // A running timer is not restarted, or a steady stream of changes would keep pushing the frame
    // back. Changes at 0, 5 and 10 ms give one frame at about 16 ms.
    if (!frame_->isActive()) frame_->start();
}

// Applies the state now and cancels the pending timer, so that the same change is not applied a
// second time.
void MacOSSessionPlaybackPage::flushFrame() {
    frame_->stop();
    applyFrame();
}

// The order of the tests is the order of precedence: a running load hides an old error, and an
// error hides any replay state.
MacOSSessionPlaybackPage::Body MacOSSessionPlaybackPage::wantedBody(const BLESimulationState& s) const {
    if (loading_) return Body::loading;
    if (error_) return Body::error;
    // Ready means no metrics yet and not playing. A replay that has just started shows the track
    // before its first metrics arrive, and one that is paused with metrics keeps it.
    if (!s.liveMetrics && s.status != SimulationState::playing) return Body::ready;
    return Body::track;
}

// Brings the widgets in line with the current state. It can run at any time and as often as
// needed, since it compares before the expensive steps, such as rebuilding the body or sending
// inputs to the map.
void MacOSSessionPlaybackPage::applyFrame() {
    ++framesApplied_;
    const BLESimulationState& s = simState();
    const Body want = wantedBody(s);
    const QString stamp = QString::number(s.dataPointCount) + QLatin1Char('|') + s.formattedDuration();
    // Rebuilds when there is no body, when another one is wanted, or when the ready panel shows an
    // outdated count or duration. The track panel is left standing, as a rebuild would create its
    // map or view anew on each frame.
    if (!bodyBuilt_ || want != body_ || (want == Body::ready && stamp != readyStamp_)) buildBody(want);

    if (s.dataPointCount > 0) {
        caption_->setText(QString::number(s.dataPointCount) + QStringLiteral(" data points • ") + s.formattedDuration());
        caption_->show();
    } else caption_->hide();
    export_->setActive(s.liveMetrics.has_value());

    if (body_ == Body::track && frameWidget_) {
        const int n = points_ ? int(points_->size()) : 0;
        // The index is worked out again for the existing track, with the same rule as in
        // buildBody.
        shownIndex_ = currentIndex(s.progress, n);
        const bool marker = s.status == SimulationState::playing || s.status == SimulationState::paused;
        if (auto* map = qobject_cast<AdaptiveGPSTrackMap*>(frameWidget_->track())) {
            const GpsTrackMapInputs& now = map->map()->inputs();
            // The track's colours take the thresholds the figures are computed with.
            std::optional<MetricThresholds> thresholds = container_.notifier(bLESimulationProvider).thresholds();
            // The map gets new inputs when the index, the marker or the thresholds differ from
            // what it holds. Frames that change none of them, such as one caused by a unit
            // setting, leave the map alone.
            if (now.currentIndex != shownIndex_ || now.showCurrentPosition != marker || now.thresholds != thresholds)
                map->setInputs(GpsTrackMapInputs{.points = points_, .currentIndex = shownIndex_, .showCurrentPosition = marker,
                                                 .thresholds = std::move(thresholds)});
        } else if (auto* view = qobject_cast<GPSTrackView*>(frameWidget_->track())) {
            view->setCurrentIndex(shownIndex_);
            view->setShowCurrentPosition(marker);
        }
        frameWidget_->setBadge(badgeFor(s.status));
        frameWidget_->time()->setText(s.formattedPosition() + QStringLiteral(" / ") + s.formattedDuration());
        frameWidget_->place();
    }

    // The scroll area is reached through its viewport, the panel's direct parent.
    QWidget* panelScroll = panel_->parentWidget() ? panel_->parentWidget()->parentWidget() : nullptr;
    const bool showPanel = !loading_ && !error_ && metricsPanel_ && s.liveMetrics.has_value();
    // The metrics are dereferenced here because showPanel is true just when they exist. A hidden
    // panel is not updated and gets the current values in the frame that shows it.
    if (showPanel) panel_->setMetrics(*s.liveMetrics, MetricUnits{container_.read(distanceUnitProvider), container_.read(speedUnitProvider)});
    // Compared relative to the row, so the test also works while the page is off screen, and
    // setVisible runs when the answer has changed.
    if (panelScroll && panelScroll->isVisibleTo(bodyRow_) != showPanel) panelScroll->setVisible(showPanel);
}

void MacOSSessionPlaybackPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void MacOSSessionPlaybackPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Takes the focus if no child of the page has claimed it, so showing the page again does not
    // take it away from a control in use.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

} // namespace kv
