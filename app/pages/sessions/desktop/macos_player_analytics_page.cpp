/*
 * Shows one player's figures for one session and keeps them current as the providers it reads
 * change. The constructor subscribes to those providers, and their callbacks end in refresh(),
 * which first picks a view (loading, error, no data or content) and then refills just the parts of
 * the content named by a bit mask. Widgets are filled from fresh reads of the container, with
 * analyticsPageRows() gathering the player's rows and records in one place. showStateView() swaps
 * the whole view and resets the pointers into the old one, so refresh() must go through it before
 * filling anything. Toolbar actions such as handleSegment() are coroutines that can outlive the
 * page, so they hold it through a QPointer and test it after each wait.
 */
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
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
#include "app/components/kv_label.h"
#include "app/design_system/kv_form_builder.h"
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

namespace {

// The session's column keys (those its tables show), with the inputs of its profile in the debug log.
std::optional<MetricKeySet> analyticsPageColumnKeys(Ref& ref, const QString& sessionId) {
    // Watching the context rather than reading it makes this run again once the session arrives;
    // until then the result is empty.
    const AsyncValue<SessionModel> context = ref.watch(sessionContextProvider(sessionId));
    const SessionModel* session = context.valueOrNull();
    if (!session) return std::nullopt;
    // The age group and team feed the log line alone; the returned keys come from
    // sessionShownMetricKeysProvider. With several teams the first one is logged, and an empty
    // team id is logged as "null".
    std::optional<QString> ageGroup, teamId;
    if (session->session_teams && !session->session_teams->empty()) {
        const SessionTeamModel& first = session->session_teams->front();
        if (!first.team_id.isEmpty()) teamId = first.team_id;
        if (first.team) ageGroup = first.team->age_group;
    }
    const auto orNull = [](const std::optional<QString>& v) { return v.value_or(QStringLiteral("null")); };
    qCDebug(kvApp).noquote() << QStringLiteral("[MacOSPlayerAnalytics] _resolveVisibleColumnKeys inputs: sport=") + orNull(session->sport) +
                                    QStringLiteral(" ageGroup=") + orNull(ageGroup) + QStringLiteral(" teamId=") + orNull(teamId);
    return ref.watch(sessionShownMetricKeysProvider(sessionId));
}

} // namespace

// Keyed by session id. The page listens to it so that a change in the shown columns refills the
// tab body.
const ProviderFamily<std::optional<MetricKeySet>, QString> analyticsPageColumnKeysProvider(&analyticsPageColumnKeys);

// Takes a snapshot with read(), so it subscribes to nothing and callers have to call it again
// after a change. The rows and the player record are copies, but session and sessionPlayer point
// into the provider's current value, so use them straight away and do not keep them across a wait.
AnalyticsPageRows analyticsPageRows(ProviderContainer& c, const QString& sessionId, const QString& playerId) {
    AnalyticsPageRows out;
    out.session = c.read(sessionContextProvider(sessionId)).valueOrNull();
    // These rows follow the selected segment. Without a match, shown stays a default row, while
    // the team averages still cover every filtered row.
    if (const auto* rows = c.read(segmentFilteredSessionDataProvider(sessionId)).valueOrNull()) {
        for (const SessionDataModel& r : *rows)
            if (r.player_id == playerId) {
                out.shown = r;
                break;
            }
        out.team = playerAnalyticsTeamAverages(*rows);
    }
    // Until the unfiltered rows have loaded, full stands in with the filtered row.
    out.full = out.shown;
    if (const auto* fullRows = c.read(sessionDataProvider(sessionId)).valueOrNull()) {
        out.full = SessionDataModel{};
        for (const SessionDataModel& r : *fullRows)
            if (r.player_id == playerId) {
                out.full = r;
                break;
            }
    }
    if (out.session && out.session->session_players) {
        for (const SessionPlayerModel& sp : *out.session->session_players)
            if (sp.player_id == playerId) {
                // The address of an element in the session's own list, valid only as long as that
                // session value is.
                out.sessionPlayer = &sp;
                if (sp.player) {
                    // Copied because the next step may fill in the best speed, and the provider's
                    // record must stay unchanged.
                    out.playerRecord = *sp.player;
                    // The session's player records leave out the stored best; the row's own has it.
                    if (!out.playerRecord->personal_max_speed_ms && out.shown.player)
                        out.playerRecord->personal_max_speed_ms = out.shown.player->personal_max_speed_ms;
                }
                break;
            }
    }
    if (out.session && out.session->session_segments) out.playerSegments = segmentsOfPlayer(*out.session->session_segments, playerId);
    return out;
}

namespace {


KvLabel* analyticsPageText(const QString& text, double size, int weight, KvColor color) {
    auto* l = KvLabel::wrapping(text, KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 1.2}), color);
    l->setReadableOn(KvColor::surface);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A 64-pixel icon of the state views.
class AnalyticsPageIcon : public KvWidget {
public:
    AnalyticsPageIcon(KvIcon icon, std::optional<QColor> color) : icon_(icon), color_(color) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        paintKvIcon(p, QRectF(rect()), icon_, 64, color_ ? t.readable(*color_, t.surface, 3.0) : t.readable(t.lineStrong, t.surface, 3.0));
    }

private:
    KvIcon icon_;
    std::optional<QColor> color_;
};

// The 48-high bar of the loading and error views.
class AnalyticsPageTopBar : public KvWidget {
public:
    AnalyticsPageTopBar() {
        setObjectName(QStringLiteral("analyticsLoadingToolbar"));
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const KvTokens& t = tokens();
        p.fillRect(rect(), t.surface);
        // The bottom edge is drawn inside the 48 pixels, so the bar's content has to leave these
        // two rows free.
        p.fillRect(QRect(0, height() - 2, width(), 2), t.line);
    }
};

// The grey title placeholder of the loading bar.
class AnalyticsPagePlaceholder : public KvWidget {
public:
    AnalyticsPagePlaceholder() { setFixedSize(120, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()), 6, tokens().raised);
    }
};

} // namespace

// root_ is created before the first subscription because refresh() does nothing while it is null.
// Each callback names only the parts its provider feeds, for example the unfiltered rows refill
// the body alone. A new listener needs its subscription stored in watches_ so that the destructor
// closes it.
MacOSPlayerAnalyticsPage::MacOSPlayerAnalyticsPage(ProviderContainer& container, QString sessionId, QString playerId,
                                                   KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), playerId_(std::move(playerId)),
      navigation_(navigation), picker_(&DesktopDevicePickerDialog::show) {
    setObjectName(QStringLiteral("MacOSPlayerAnalyticsPage"));
    // Lets the page itself hold the keyboard focus, which Escape in keyPressEvent() depends on.
    setFocusPolicy(Qt::StrongFocus);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    watches_.push_back(container_.listen(sessionContextProvider(sessionId_), [this](const AsyncValue<SessionModel>&) { refresh(allParts); }));
    watches_.push_back(container_.listen(segmentFilteredSessionDataProvider(sessionId_),
                                         [this](const AsyncValue<std::vector<SessionDataModel>>&) { refresh(heroPart | bodyPart); }));
    watches_.push_back(container_.listen(sessionDataProvider(sessionId_),
                                         [this](const AsyncValue<std::vector<SessionDataModel>>&) { refresh(bodyPart); }));
    watches_.push_back(container_.listen(uniqueSessionSegmentTitlesProvider(sessionId_),
                                         [this](const AsyncValue<std::vector<QString>>&) { refresh(chipsPart); }));
    watches_.push_back(container_.listen(analyticsSegmentSelectionProvider(sessionId_),
                                         [this](const std::optional<QString>&) { refresh(chipsPart | heroPart | bodyPart); }));
    // The baseline subscription is brought in line with the new state first, so the body is
    // refilled after the comparison has been switched.
    watches_.push_back(container_.listen(playerAnalyticsUIProvider, [this](const AnalyticsUIState&) {
        followSeasonBaseline();
        refresh(bodyPart);
    }));
    watches_.push_back(container_.listen(analyticsPageColumnKeysProvider(sessionId_),
                                         [this](const std::optional<MetricKeySet>&) { refresh(bodyPart); }));
    // The speed bands of the zones and the timeline.
    watches_.push_back(
        container_.listen(sessionResolvedProfileProvider(sessionId_), [this](const AsyncValue<MetricProfile>&) { refresh(bodyPart); }));
    followSeasonBaseline();
    refresh(allParts);
}

// The callbacks capture this, so every subscription is closed before any member is destroyed.
MacOSPlayerAnalyticsPage::~MacOSPlayerAnalyticsPage() {
    baselineWatch_.close();
    for (ProviderSubscription& w : watches_) w.close();
}

// Keeps one subscription to the player's season baseline, matching the chosen comparison. The key
// is the activity filter while the season average is shown and empty otherwise, so an empty key
// means no baseline is followed.
void MacOSPlayerAnalyticsPage::followSeasonBaseline() {
    const AnalyticsUIState& ui = container_.read(playerAnalyticsUIProvider);
    const QString key = ui.showSeasonAverage() ? ui.seasonActivityFilter : QString();
    // The UI state also changes for other reasons; with the same key the running subscription is
    // kept and the strip is not refilled.
    if (key == baselineKey_) return;
    baselineKey_ = key;
    // Closed before the next one opens, so a late result for the previous filter no longer reaches
    // the strip.
    baselineWatch_.close();
    // With no baseline to wait for, no callback will follow, so the strip is refilled here.
    if (key.isEmpty()) return refresh(heroPart);
    baselineWatch_ = container_.listen(playerSeasonBaselineProvider(PlayerSeasonBaselineQuery{playerId_, sessionId_, key}),
                                       [this](const AsyncValue<std::optional<PlayerSeasonBaseline>>&) { refresh(heroPart); });
    refresh(heroPart);
}

// Works out the view from the providers' current state, not from what triggered the call. The
// parts mask matters only if the content is already up: heroPart | bodyPart is 2 + 8 = 10 and
// leaves the toolbar and chips alone.
void MacOSPlayerAnalyticsPage::refresh(int parts) {
    if (!root_) return;
    const AsyncValue<SessionModel>& context = container_.read(sessionContextProvider(sessionId_));
    const AsyncValue<std::vector<SessionDataModel>>& rows = container_.read(segmentFilteredSessionDataProvider(sessionId_));
    View next;
    // Errors are tested before values, so a failed context wins even over rows that loaded. Failed
    // rows count only once the session is there; while it is still loading, the page stays on the
    // loading view.
    if (context.hasError() || (context.valueOrNull() && rows.hasError())) next = View::error;
    else if (!context.valueOrNull() || !rows.valueOrNull()) next = View::loading;
    else {
        // The first row of the player decides, as the shown row does.
        bool found = false;
        for (const SessionDataModel& r : *rows.valueOrNull())
            if (r.player_id == playerId_) {
                // A row without an id counts as no data. The search still stops there, so a later
                // row of the same player with an id does not bring up the content.
                found = r.id.has_value();
                break;
            }
        next = found ? View::content : View::noData;
    }
    if (next != View::content) {
        // No selection and an empty one are treated alike here: both mean the full session.
        const QString selection = container_.read(analyticsSegmentSelectionProvider(sessionId_)).value_or(QString());
        // A state view already on screen is kept, so repeated provider events do not restart the
        // spinner. The no-data view is the exception, since its texts and button depend on the
        // selection: going from a segment to the full session rebuilds it although the view is the
        // same.
        if (viewShown_ && view_ == next && (next != View::noData || selection == noDataSelection_)) return;
        // Stored before the call below, because showStateView() reads it to choose the no-data
        // wording.
        noDataSelection_ = selection;
        return showStateView(next);
    }
    // The content frame is missing on the first visit and after any state view. A newly built
    // frame is empty, so all parts are filled even if the caller asked for one, otherwise a rows
    // update would leave the toolbar and chips blank.
    if (!content_) {
        showStateView(View::content);
        parts = allParts;
    }
    if (parts & toolbarPart) fillToolbar();
    if (parts & heroPart) fillHero();
    if (parts & chipsPart) fillChips();
    if (parts & bodyPart) fillBody();
}

// Replaces whatever is on screen with the given view. For content it builds only the frame, and
// refresh() fills it afterwards.
void MacOSPlayerAnalyticsPage::showStateView(View view) {
    view_ = view;
    viewShown_ = true;
    // The no-data toolbar lives inside the state widget that goes next, so the pointer is dropped
    // with it.
    toolbar_ = nullptr;
    if (stateWidget_) {
        // Hidden now and deleted later, because this can run inside a tap on one of its own
        // buttons: SHOW FULL SESSION changes the selection, whose callback leads back here.
        // Deleting at once would destroy the button while its signal is still being delivered.
        stateWidget_->hide();
        stateWidget_->deleteLater();
        stateWidget_ = nullptr;
    }
    if (view == View::content) {
        buildContentFrame();
        return;
    }
    if (content_) {
        content_->hide();
        content_->deleteLater();
        // A null content_ is what makes refresh() build a new frame next time. The other pointers
        // lead into the old frame and are cleared with it, so the public getters return null
        // instead of a widget awaiting deletion.
        content_ = nullptr;
        toolbar_ = nullptr;
        hero_ = nullptr;
        scroll_ = nullptr;
        bodyScope_ = nullptr;
        tabBar_ = nullptr;
    }
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("analyticsStateView"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The loading and error views share the plain bar; the no-data view can name the player and
    // session because it is reached only with the session loaded.
    v->addWidget(view == View::noData ? noDataToolbar() : loadingToolbar());
    v->addStretch(1);
    auto* centre = new QVBoxLayout;
    centre->setContentsMargins(24, 0, 24, 0);
    centre->setSpacing(12);
    // The page is the connection's context, so an action capturing this cannot run after the page
    // is gone.
    const auto button = [this, body](const QString& label, bool primary, std::function<void()> action) {
        auto* b = sessionPageButton(label, primary, analyticsPageAccent(), body);
        b->setObjectName(QStringLiteral("analyticsStateButton"));
        connect(b, &KvButtonBase::tapped, this, std::move(action));
        return b;
    };
    if (view == View::loading) {
        auto* spinner = new KvSpinner(28, 2.5, body);
        spinner->setColor(analyticsPageAccent());
        centre->addWidget(spinner, 0, Qt::AlignHCenter);
        centre->addWidget(analyticsPageText(QStringLiteral("LOADING PLAYER ANALYTICS..."), 12, 700, KvColor::inkMuted));
    } else if (view == View::error) {
        centre->addWidget(new AnalyticsPageIcon(KvIcon::material(0xe000), analyticsPageAccent()), 0, Qt::AlignHCenter);
        centre->addWidget(analyticsPageText(QStringLiteral("UNABLE TO LOAD ANALYTICS"), 14, 800, KvColor::ink));
        centre->addWidget(analyticsPageText(QStringLiteral("PLEASE TRY AGAIN"), 11, 600, KvColor::inkMuted));
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        row->addWidget(button(QStringLiteral("GO BACK"), false, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); }));
        // The tap changes no widget itself. The view follows when the listened providers report
        // their new state to refresh().
        row->addWidget(button(QStringLiteral("RETRY"), true, [this] {
            reloadSessionAnalytics(container_, sessionId_);
        }));
        row->addStretch(1);
        centre->addSpacing(8);
        centre->addLayout(row);
    } else {
        // With a segment selected the player may merely be missing from that segment, so the view
        // offers the full session. Without one there is nothing to widen, and the button leads
        // back.
        const bool segment = !noDataSelection_.isEmpty();
        centre->addWidget(new AnalyticsPageIcon(KvIcon::material(segment ? 0xef4f : 0xe26b), std::nullopt), 0, Qt::AlignHCenter);
        centre->addWidget(analyticsPageText(segment ? QStringLiteral("NO DATA FOR THIS SEGMENT") : QStringLiteral("NO DATA AVAILABLE"), 14, 800,
                                            KvColor::ink));
        centre->addWidget(analyticsPageText(segment ? QStringLiteral("THIS PLAYER HAS NO DRILL DATA FOR THE SELECTED SEGMENT.")
                                                    : QStringLiteral("GPS DATA HAS NOT BEEN SYNCED FOR THIS PLAYER IN THIS SESSION."),
                                            11, 600, KvColor::inkMuted));
        centre->addSpacing(8);
        if (segment)
            centre->addWidget(button(QStringLiteral("SHOW FULL SESSION"), true,
                                     [this] { container_.notifier(analyticsSegmentSelectionProvider(sessionId_)).select(std::nullopt); }),
                              0, Qt::AlignHCenter);
        else centre->addWidget(button(QStringLiteral("GO BACK"), true, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); }), 0, Qt::AlignHCenter);
    }
    v->addLayout(centre);
    v->addStretch(1);
    stateWidget_ = body;
    root_->addWidget(body);
    // A child created under a visible parent starts out hidden. Before the page is first shown
    // this is skipped, as the child then appears together with the page.
    if (isVisible()) body->show();
}

// Reads no session data, since none may have arrived yet; a grey block takes the place of the
// title. toolbar_ stays null, so toolbar() returns null in the loading and error views.
QWidget* MacOSPlayerAnalyticsPage::loadingToolbar() {
    auto* bar = new AnalyticsPageTopBar;
    auto* h = new QHBoxLayout(bar);
    // Leaves 48 - 3 - 5 = 40 pixels for the button. The lower margin includes the 2-pixel line, so
    // the gap is 3 pixels both above and below.
    h->setContentsMargins(16, 3, 16, 5);
    h->setSpacing(16);
    auto* back = sessionPageButton(QStringLiteral("SESSION"), false, analyticsPageAccent(), bar);
    back->setObjectName(QStringLiteral("pageBack"));
    connect(back, &KvButtonBase::tapped, this, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); });
    h->addWidget(back);
    h->addWidget(new AnalyticsPagePlaceholder);
    h->addStretch(1);
    return bar;
}

// A reduced toolbar: only the session crumb is connected, and the page's actions are not, as there
// is no row to run them on.
QWidget* MacOSPlayerAnalyticsPage::noDataToolbar() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    const QString player = d.player() ? d.player()->displayName() : QStringLiteral("Player");
    const QString session = d.session && d.session->name ? *d.session->name : QStringLiteral("Session");
    auto* bar = new MacOSAnalyticsToolbar(container_, player, session, d.session ? playerAnalyticsSessionTypeLabel(*d.session) : QStringLiteral("Training"),
                                          navigation_);
    connect(bar, &MacOSAnalyticsToolbar::sessionCrumbTapped, this, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); });
    toolbar_ = bar;
    return bar;
}

// Builds a new toolbar for each refresh instead of updating the old one, so the signals have to be
// connected again every time. busy_ is passed in so that a toolbar replaced during a long action
// still shows it running.
void MacOSPlayerAnalyticsPage::fillToolbar() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    const QString player = d.player() ? d.player()->displayName() : QStringLiteral("Unknown Player");
    const QString session = d.session && d.session->name ? *d.session->name : QStringLiteral("Session");
    toolbar_ = new MacOSAnalyticsToolbar(container_, player, session, d.session ? playerAnalyticsSessionTypeLabel(*d.session) : QStringLiteral("Training"),
                                         navigation_, nullptr,
                                         kAnalyticsMenuEntries | AnalyticsToolbarEntry::segment | AnalyticsToolbarEntry::exportData,
                                         busy_);
    connectToolbar(toolbar_);
    connect(toolbar_, &MacOSAnalyticsToolbar::sessionCrumbTapped, this, [this] { navigation_.backOr(paths::sessionDetails(sessionId_)); });
    toolbarSlot_->replace(toolbar_);
}

// Opens the comparison for the whole session; the current player is not passed on.
void MacOSPlayerAnalyticsPage::handleCompare() { navigation_.push(paths::sessionCompare(sessionId_)); }

// Static, with the page behind a QPointer and the row taken by value, because the page can be
// closed while the points load. Nothing may be read through self after the wait until it has been
// tested again.
QCoro::Task<void> MacOSPlayerAnalyticsPage::handleSegment(QPointer<MacOSPlayerAnalyticsPage> self, SessionDataModel row) {
    // A request made while another action runs is dropped, not queued.
    if (!self || self->busy_) co_return;
    if (!row.id) {
        StandardSnackbarVariants::error(self, QStringLiteral("No GPS data available for segmentation"));
        co_return;
    }
    // What is needed after the wait is taken from the page up front. The container is held by
    // plain pointer, so it has to outlive this coroutine.
    ProviderContainer* c = &self->container_;
    const QString sessionId = self->sessionId_, playerId = self->playerId_;
    self->setBusy(true);
    std::optional<RowPoints> points;
    QString failure;
    bool failed = false;
    // The outcome is kept in locals rather than reported in the handler, so success and failure
    // share the same checks and the same reset of the busy flag below.
    try {
        auto load = loadRowPoints(c, row);
        points = co_await std::move(load);
    } catch (const std::exception& e) {
        failed = true;
        failure = exceptionText(e);
    }
    // The order counts: first that the page still exists, then the busy flag, then whether it is
    // on screen. Clearing the flag after the last test would leave a hidden page busy, and it
    // would drop every later request.
    if (!self) co_return;
    self->setBusy(false);
    if (!self->isShownNow()) co_return;
    if (failed) {
        StandardSnackbarVariants::error(self, QStringLiteral("Failed to load GPS data: ") + failure);
        co_return;
    }
    // Loading can also end without an error and without points; the coach then sees the same
    // message as for a row without an id.
    if (!points) {
        StandardSnackbarVariants::error(self, QStringLiteral("No GPS data available for segmentation"));
        co_return;
    }
    // Read after the wait so that the editor gets the session as it is now. It may be null, in
    // which case the entries taken from it are left out.
    const SessionModel* session = c->read(sessionContextProvider(sessionId)).valueOrNull();
    ExtraMap extra;
    extra[QStringLiteral("gpsDataPoints")] = points->points;
    extra[QStringLiteral("pointsFromChartCache")] = points->fromChartCache;
    if (session) extra[QStringLiteral("session")] = *session;
    extra[QStringLiteral("playerId")] = playerId;
    // The best speed, the weight and the existing segments are added only when known, so the
    // receiver has to cope with each key being absent.
    if (row.player && row.player->personal_max_speed_ms) extra[QStringLiteral("playerMaxSpeed")] = *row.player->personal_max_speed_ms;
    if (session)
        if (const std::optional<double> weight = SessionRecalculationFlows::playerWeight(*session, playerId))
            extra[QStringLiteral("playerWeight")] = *weight;
    if (session)
        if (std::optional<std::vector<SegmentModel>> segments = SessionRecalculationFlows::segmentsForPlayer(*session, playerId))
            extra[QStringLiteral("existingSegments")] = std::move(*segments);
    extra[QStringLiteral("applyToAll")] = false;
    // The id was checked at the start and row is this coroutine's own copy, so it still holds a
    // value here.
    self->navigation_.pushWith(paths::sessionSnipping(sessionId, *row.id), std::move(extra));
}

void MacOSPlayerAnalyticsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().surface);
}

void MacOSPlayerAnalyticsPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Holding the key down sends repeats; only the first press navigates, so one long press
        // does not go back several pages. The repeats are still consumed by the return below.
        if (!e->isAutoRepeat()) navigation_.backOr(paths::sessionDetails(sessionId_));
        return;
    }
    KvWidget::keyPressEvent(e);
}

void MacOSPlayerAnalyticsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Takes the focus so that Escape works without a click first, but leaves it alone when a child
    // of the page already has it.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

} // namespace kv
