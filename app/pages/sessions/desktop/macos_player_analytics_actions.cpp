/*
 * Turns the toolbar signals of the player analytics page into work such as export, GPS re-caching,
 * recalculation and resync. The longer actions are coroutines started through spawn, and they hold
 * the page by QPointer because it may be deleted while they wait. They share busy_: a run that
 * finds it set ends at once, otherwise it sets the flag, awaits the backend, clears the flag and
 * reports in a snackbar. A page that is alive but hidden gets its flag cleared and no message. A
 * resync first asks for a device and a confirmation, and looks at page and flag again after both.
 */
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "app/config/metric_catalog.h"
#include "app/providers/display_preferences.h"
#include "app/pages/sessions/desktop/macos_player_analytics_page_parts.h"

#include "app/components/analytics/analytics_acceleration_card.h"
#include "app/components/analytics/analytics_distance_card.h"
#include "app/components/analytics/analytics_intensity_card.h"
#include "app/components/analytics/analytics_load_card.h"
#include "app/components/analytics/analytics_metric_card.h"
#include "app/components/analytics/analytics_momentum_card.h"
#include "app/components/analytics/analytics_speed_card.h"
#include "app/components/analytics/analytics_sprint_run_card.h"
#include "app/components/analytics/heart_rate_card.h"
#include "app/components/analytics/sport_specific_section.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/pages/sessions/desktop/components/macos_analytics_hero_strip.h"
#include "app/pages/sessions/desktop/components/macos_analytics_history_cards.h"
#include "app/pages/sessions/desktop/components/macos_analytics_map_cards.h"
#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"
#include "app/pages/sessions/desktop/components/macos_segment_overview_chart.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/components/player_analytics_figures.h"
#include "app/pages/sessions/desktop/components/player_list_sync.h"
#include "app/pages/sessions/desktop/components/session_page_button.h"
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/pages/sessions/sheets/export_settings_sheet.h"
#include "app/components/kv_dialog.h"
#include "app/config/route_paths.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/sync_progress.h"
#include "app/providers/session_data/session_recalculation.h"
#include "platform/base/exception_text.h"
#include "platform/router/router.h"
#include "app/pages/sessions/sheets/set_weight_sheet.h"
#include "app/providers/metric_selection.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "app/components/analytics/vendor_metrics_list.h"
#include "app/models/vendor_provenance.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/log_categories.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>


namespace kv {

// ---- actions -------------------------------------------------------------------------------------

bool MacOSPlayerAnalyticsPage::isShownNow() const { return isVisible(); }

// The actions test the flag, and the toolbar only mirrors it. toolbar_ may be null; the flag is
// still set then, so the guard holds without a toolbar.
void MacOSPlayerAnalyticsPage::setBusy(bool busy) {
    busy_ = busy;
    if (toolbar_) toolbar_->setBusy(busy);
}

// The page is the context object of these connections, so Qt drops them when the page or the bar
// is destroyed. Rows are looked up inside the slots, when a signal arrives, so an action works on
// the data of that moment and not on what was loaded when the bar was connected.
void MacOSPlayerAnalyticsPage::connectToolbar(MacOSAnalyticsToolbar* bar) {
    // Handed to the coroutines, which go on after the slot that starts them has returned; a plain
    // this would dangle if the page were deleted during an await.
    QPointer<MacOSPlayerAnalyticsPage> self(this);
    connect(bar, &MacOSAnalyticsToolbar::compareRequested, this, [this] { handleCompare(); });
    connect(bar, &MacOSAnalyticsToolbar::exportRequested, this, [this] {
        const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
        // Without a loaded session the request is dropped silently, as the sheet is opened with a
        // session model.
        if (d.session) handleExport(*d.session);
    });
    connect(bar, &MacOSAnalyticsToolbar::recacheRequested, this, [this, self] {
        // The row goes into the coroutine by value, so a reload of the page's rows during the run
        // does not change what it works on.
        spawn(handleRecacheAndRecalculate(self, analyticsPageRows(container_, sessionId_, playerId_).shown), "PlayerAnalytics.recache");
    });
    connect(bar, &MacOSAnalyticsToolbar::recalculateAllRequested, this,
            [self] { spawn(handleRecalculateAll(self), "PlayerAnalytics.recalculateAll"); });
    connect(bar, &MacOSAnalyticsToolbar::recalculatePBRequested, this,
            [self] { spawn(handleRecalculatePB(self), "PlayerAnalytics.recalculatePB"); });
    connect(bar, &MacOSAnalyticsToolbar::resyncRequested, this, [this, self] {
        const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
        if (!d.session) return;
        // The session is required here but the player record is not: without one, handleResync
        // uses a generic name.
        spawn(handleResync(self, *d.session, d.playerRecord), "PlayerAnalytics.resync");
    });
    connect(bar, &MacOSAnalyticsToolbar::segmentRequested, this, [this, self] {
        spawn(handleSegment(self, analyticsPageRows(container_, sessionId_, playerId_).shown), "PlayerAnalytics.segment");
    });
}

namespace {
// The parameters are taken by value so that the coroutine frame owns the session and the id while
// the sheet is open. The slot that asked for the export has long returned by then, and its row set
// with it.
QCoro::Task<void> analyticsExportSheet(QPointer<QWidget> context, SessionModel session, QString sessionId) {
    if (!context) co_return;
    auto shown = ExportSettingsSheet::show(context.data(), session, sessionId);
    co_await std::move(shown);
}
} // namespace

// The export neither tests nor sets busy_, so the sheet can be opened while another action runs.
void MacOSPlayerAnalyticsPage::handleExport(const SessionModel& session) {
    spawn(analyticsExportSheet(QPointer<QWidget>(this), session, sessionId_), "PlayerAnalytics.export");
}

// Two steps in a fixed order: the row's GPS cache is rebuilt from the raw link, then the player's
// metrics are recalculated, and the second step starts only if the first reports success. Each
// leaves its result in an optional, and the empty ones tell the report at the end how far the run
// got.
QCoro::Task<void> MacOSPlayerAnalyticsPage::handleRecacheAndRecalculate(QPointer<MacOSPlayerAnalyticsPage> self, SessionDataModel row) {
    if (!self || self->busy_) co_return;
    // Refused before setBusy, so this exit has no flag to clear. The link must be present and
    // non-empty and the row must have an id, because both are dereferenced below.
    if (!row.raw_data_url || row.raw_data_url->isEmpty() || !row.id) {
        StandardSnackbarVariants::error(self, QStringLiteral("No raw GPS data URL available"));
        co_return;
    }
    // Copied out of the page while it is known to be alive. The second step starts after an await
    // and uses these without looking at self, so the container has to outlive the run.
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    StandardSnackbar::show(self, QStringLiteral("Re-caching GPS data & recalculating..."));
    std::optional<GpsRecacheResult> recache;
    std::optional<AllMetricsRecalculationResult> recalc;
    QString failure;
    try {
        auto first = recacheRowGpsData(c, *row.id, playerId, *row.raw_data_url, sessionId);
        recache = co_await std::move(first);
        if (recache->success) {
            auto second = recalculatePlayerMetrics(c, playerId, sessionId);
            recalc = co_await std::move(second);
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // self may have become null during an await, so it is tested before its next use. The flag is
    // cleared ahead of the visibility test; the other way round, a hidden page would stay busy and
    // refuse its later actions.
    if (!self) co_return;
    self->setBusy(false);
    if (!self->isShownNow()) co_return;
    // The order of the tests matters. If the re-cache threw, recache is empty and failure has the
    // text. If it reported failure, its own message is shown. If the recalculation threw, recache
    // holds a success, recalc is empty and failure again has the text. Only past these does recalc
    // hold a value to look into.
    if (!recache) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (!recache->success) StandardSnackbarVariants::error(self, recache->message);
    else if (!recalc) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (recalc->success) StandardSnackbarVariants::success(self, QStringLiteral("GPS re-cached & metrics recalculated"));
    else StandardSnackbarVariants::error(self, recalc->message);
}

// The same course as the re-cache with a single step. An empty result means the call threw and
// failure is shown; otherwise the text is the result's own message, for success and error alike.
QCoro::Task<void> MacOSPlayerAnalyticsPage::handleRecalculateAll(QPointer<MacOSPlayerAnalyticsPage> self) {
    if (!self || self->busy_) co_return;
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    StandardSnackbar::show(self, QStringLiteral("Recalculating all metrics..."));
    std::optional<AllMetricsRecalculationResult> result;
    QString failure;
    try {
        auto run = recalculatePlayerMetrics(c, playerId, sessionId);
        result = co_await std::move(run);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    if (!self->isShownNow()) co_return;
    if (!result) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (result->success) StandardSnackbarVariants::success(self, result->message);
    else StandardSnackbarVariants::error(self, result->message);
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleRecalculatePB(QPointer<MacOSPlayerAnalyticsPage> self) {
    if (!self || self->busy_) co_return;
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    StandardSnackbar::show(self, QStringLiteral("Recalculating personal best..."));
    std::optional<PBRecalculationResult> result;
    QString failure;
    try {
        auto run = recalculatePlayerPersonalBest(c, playerId, sessionId);
        result = co_await std::move(run);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    self->setBusy(false);
    // Either count above zero makes it a change. A result with both at zero ends in the neutral
    // notice, not in an error.
    const bool changed = result && (result->sessionsUpdated > 0 || result->playersUpdated > 0);
    if (!self->isShownNow()) co_return;
    if (!result) StandardSnackbarVariants::error(self, QStringLiteral("Error: ") + failure);
    else if (changed && result->bestSpeedMs) {
        // The new best in the chosen speed unit.
        const MetricUnits units{.speed = self->container_.read(speedUnitProvider)};
        // With a best of 8.5 m/s, one updated session and km/h chosen, 8.5 × 3.6 gives
        // "Recalculated PB to 30.6 km/h, updated 1 sessions". The unit is read after the await, so
        // a change of unit during the run is honoured. If there is no best speed, the result's
        // message is shown instead.
        StandardSnackbarVariants::success(self, QStringLiteral("Recalculated PB to %1, updated %2 sessions")
                                                    .arg(metricText(metricDef(QStringLiteral("max_speed_ms")), *result->bestSpeedMs, units))
                                                    .arg(result->sessionsUpdated));
    } else if (changed) StandardSnackbarVariants::success(self, result->message);
    else StandardSnackbar::show(self, QStringLiteral("No data to recalculate"));
}

// False means that the data stays as it is, and a missing context counts as that answer. The names
// are taken by value because the coroutine waits for the user.
QCoro::Task<bool> MacOSPlayerAnalyticsPage::confirmResync(const QWidget* context, QString sourceName, QString playerName) {
    if (!context) co_return false;
    KvConfirmQuestion question{.title = QStringLiteral("Replace ") + playerName + QStringLiteral("'s data?"),
                               .text = QStringLiteral("The data of ") + playerName + QStringLiteral(" in this session will be replaced with ") +
                                       sourceName + QStringLiteral(". This cannot be undone."),
                               .confirm = QStringLiteral("Resync"),
                               .objectName = QStringLiteral("confirmAnalyticsResync"),
                               .cancel = QStringLiteral("Cancel")};
    // Held in the coroutine frame, so the desktop object lives until the question is answered.
    const std::shared_ptr<KvDesktop> desktop = desktopFor(context);
    co_return co_await desktop->confirm(context, std::move(question));
}

QCoro::Task<void> MacOSPlayerAnalyticsPage::handleResync(QPointer<MacOSPlayerAnalyticsPage> self, SessionModel session,
                                                        std::optional<PlayerModel> player) {
    if (!self || self->busy_) co_return;
    const QString name = player ? player->displayName() : QStringLiteral("Player");
    // A copy, so the callable lives in this frame while its task runs, even if the page and its
    // picker_ are destroyed meanwhile.
    DevicePicker picker = self->picker_;
    auto pick = picker(self.data(), name);
    const std::optional<DevicePickerResult> result = co_await std::move(pick);
    // The dialogs run without the busy flag, so another action may have started, or the page been
    // hidden or deleted, while the picker was open. The same is tested after the confirmation,
    // right before the flag is set.
    if (!result || !self || !self->isShownNow() || self->busy_) co_return;
    auto ask = confirmResync(self.data(), result->deviceName, name);
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !self || !self->isShownNow() || self->busy_) co_return;
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    // Progress goes to the log alone. The callback captures nothing, so it does not depend on the
    // page being alive.
    const std::function<void(const SyncProgress&)> progress = [](const SyncProgress& p) {
        qCDebug(kvSync).noquote() << QStringLiteral("Progress: ") + toString(p.stage) + QLatin1Char(' ') + QString::number(p.progress);
    };
    // Doubles as the mark of the outcome: null means the sync went through. Together with catch
    // (...) it also keeps exceptions that are not a std::exception.
    std::exception_ptr failure;
    try {
        auto run = runPlayerSync(c, *result, true, progress, playerId, session, sessionId);
        co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->setBusy(false);
    // Done before the visibility test, so the rows are refreshed even when the page is hidden.
    // After a failure nothing is invalidated.
    if (!failure) invalidateSessionRows(c, sessionId);
    if (!self->isShownNow()) co_return;
    if (failure) StandardSnackbarVariants::error(self, QStringLiteral("Resync failed: ") + playerSyncErrorText(exceptionText(failure)));
    else StandardSnackbarVariants::success(self, result->deviceName + QStringLiteral(" resynced for ") + name);
}

} // namespace kv
