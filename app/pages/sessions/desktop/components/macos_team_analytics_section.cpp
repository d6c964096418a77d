/*
 * Shows a session's team analytics under a foldable header: segment pills, a summary strip, a
 * player bar chart, leaderboards and the metrics table. The constructor listens to the providers
 * behind them; a change schedules rebuild(), which discards the whole body and builds a new one
 * from the values read at that moment. State that must outlive a body, such as the chosen chart,
 * the table's fold and its view state, therefore lives in the section's fields. rebuild() first
 * decides whether anything is shown, buildBody() then calls the builders in screen order, and
 * relayout() sets the sizes that depend on the available width.
 */
#include "app/pages/sessions/desktop/components/macos_team_analytics_section.h"
#include "app/config/metric_catalog.h"
#include "app/utils/plural_text.h"
#include "platform/base/log_categories.h"

#include "app/components/bar_chart_compact.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/pages/sessions/desktop/components/metric_info_hook.h"
#include "app/pages/sessions/desktop/components/playertek_metrics_view.h"
#include "app/pages/sessions/desktop/components/session_figures.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/sessions/session_metric_profile.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/domain_display.h"
#include "platform/base/number_format.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

using team_analytics::BarChartDef;
using team_analytics::PlayerMetricData;

namespace {

// The flag is false for a count of 0, which is also what the constructor passes before any data
// has been read.
void setTeamAnalyticsCount(SessionSectionHeader* header, int count) {
    header->setCount(countOf(count, QStringLiteral("PLAYER")), count != 0);
}

// The metrics table's profile and columns, followed as the session and its selection change.
struct TeamAnalyticsTableSetup {
    // Both values travel together because the columns are worked out from the profile; one
    // subscription then covers a change of either.
    MetricProfile profile;
    MetricColumns columns;
};

// Uses watch and not read, so the setup is computed again when the profile or the effective
// columns change, and the section's listener on it schedules a rebuild. The profile must come
// first, as the columns are derived from it.
TeamAnalyticsTableSetup teamAnalyticsBuildTableSetup(Ref& ref, const QString& sessionId) {
    MetricProfile profile = ref.watch(sessionMetricProfileProvider(sessionId));
    return {profile, watchEffectiveMetricColumns(ref, sessionId, profile)};
}

const ProviderFamily<TeamAnalyticsTableSetup, QString> teamAnalyticsTableSetupProvider(&teamAnalyticsBuildTableSetup);

TextStyle teamAnalyticsCaptionStyle() { return KvTheme::monoStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 1.2}); }

// A bordered box on the surface; with dividers, a thin vertical rule before each child after the first.
class TeamAnalyticsPanel : public KvWidget {
public:
    TeamAnalyticsPanel(const QString& name, bool dividers, QWidget* parent) : KvWidget(parent), dividers_(dividers) {
        setObjectName(name);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        // The inset of half a pixel puts the centre of a one-pixel outline on pixel centres, so it
        // stays sharp and inside the widget.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, t.surface, t.line);
        if (!dividers_) return;
        bool first = true;
        // The rules are found at paint time from the children, in the order they were created.
        // That matches the screen only while items are created from left to right. The cast skips
        // children that aren't widgets, such as the layout, and hidden items get no rule. Four
        // visible items give three rules.
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isHidden()) continue;
            // Each rule sits on the left edge of its item and stops 14 short of the top and
            // bottom: a strip 60 high gets a rule of 32.
            if (!first) p.fillRect(QRectF(w->geometry().left() - 0.5, 14, 1, height() - 28), t.line);
            first = false;
        }
    }

private:
    bool dividers_;
};

KvLabel* teamAnalyticsCaption(const QString& text, QWidget* parent) {
    auto* l = new KvLabel(text, teamAnalyticsCaptionStyle(), KvColor::inkMuted, parent);
    l->setReadableOn(KvColor::surface);
    return l;
}

// Cuts the fraction off instead of rounding, so an average of 7.9 sprints reads "7". The value
// must be finite and fit a long long for the cast to be defined.
QString teamAnalyticsWhole(double v) { return QString::number(static_cast<long long>(std::trunc(v))); }

// Focus to give back after a rebuild: the object name of the focused control and its ring.
struct TeamAnalyticsFocus {
    QString name;
    // Whether the old control showed its keyboard ring; stays false for a control of another type
    // than the two that rebuild() asks about.
    bool ring = false;
};

// Tells whether w is a T and, only then, writes its ring flag. The result lets rebuild() chain the
// types with || and stop at the first match.
template <typename T>
bool teamAnalyticsRingOf(QWidget* w, bool& ring) {
    if (auto* t = qobject_cast<T*>(w)) {
        ring = t->keyboardFocusFlag();
        return true;
    }
    return false;
}

} // namespace

// The header has to exist before rebuild(), which writes the player count into it. The final
// direct rebuild() gives the section its first content without waiting for a provider to change or
// for the event loop.
MacOSTeamAnalyticsSection::MacOSTeamAnalyticsSection(ProviderContainer& container, QString sessionId, QString userId, bool isCollapsed,
                                                     QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), userId_(std::move(userId)), isCollapsed_(isCollapsed) {
    setObjectName(QStringLiteral("teamAnalyticsSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The header stays as the first item; rebuild() appends at most one body after it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    header_ = new SessionSectionHeader(SessionSectionHeaderLooks::teamAnalytics(), QStringLiteral("TEAM ANALYTICS"), this);
    header_->setObjectName(QStringLiteral("teamAnalyticsHeader"));
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTeamAnalyticsCount(header_, 0);
    header_->setFolded(isCollapsed_, false);
    // A tap is only passed on. The section folds when setCollapsed() is called, so whoever
    // receives the signal has to answer with that call.
    connect(header_, &KvButtonBase::tapped, this, &MacOSTeamAnalyticsSection::collapseToggled);
    column_->addWidget(header_);

    // Holder changes come in bursts: one rebuild per turn of the event loop.
    const auto again = [this](const auto&) { scheduleRebuild(); };
    // A provider that a builder reads needs a subscription here, or the screen keeps old values
    // after it changes: the distance unit, for example, is read in three builders. The handler
    // captures this, so the subscriptions are kept in a member and go with the section.
    watches_.push_back(container_.listen(sessionMetricSelectionProvider(sessionId_), again));
    watches_.push_back(container_.listen(sessionContextProvider(sessionId_), again));
    watches_.push_back(container_.listen(analyticsSegmentSelectionProvider(sessionId_), again));
    watches_.push_back(container_.listen(segmentFilteredSessionDataProvider(sessionId_), again));
    watches_.push_back(container_.listen(uniqueSessionSegmentTitlesProvider(sessionId_), again));
    watches_.push_back(container_.listen(sessionMetricVisibilityProvider({sessionId_, userId_}), again));
    watches_.push_back(container_.listen(sessionDataProvider(sessionId_), again));
    watches_.push_back(container_.listen(allSessionDataProvider(sessionId_), again));
    watches_.push_back(container_.listen(teamAnalyticsTableSetupProvider(sessionId_), again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(useMacOSStylingProvider, again));
    rebuild();
}

MacOSTeamAnalyticsSection::~MacOSTeamAnalyticsSection() = default;

// ---- pure parts -------------------------------------------------------------------------------

const QStringList& MacOSTeamAnalyticsSection::analyticsMetricKeys() {
    // The section appears only if the session's metric selection holds at least one of these keys;
    // see anyMetric in rebuild().
    static const QStringList keys = {QStringLiteral("total_distance_m"), QStringLiteral("max_speed_ms"),   QStringLiteral("load_score"),
                                     QStringLiteral("player_load"),      QStringLiteral("sprint_efforts"), QStringLiteral("impact_count"),
                                     QStringLiteral("hie_count")};
    return keys;
}

std::map<QString, double> MacOSTeamAnalyticsSection::calculateTeamStats(const std::vector<SessionDataModel>& rows) {
    const SessionFigures f = SessionFigures::of(rows);
    // The builders fetch these names with at(), which throws on an unknown key. Renaming one means
    // changing buildSummary() and the average keys of the boards as well. "avgLoad" is the average
    // load score, not the player load.
    return {{QStringLiteral("avgDistance"), f.avgDistance}, {QStringLiteral("avgSpeed"), f.avgSpeed},
            {QStringLiteral("avgMaxSpeed"), f.avgMaxSpeed}, {QStringLiteral("avgLoad"), f.avgLoadScore},
            {QStringLiteral("avgSprints"), f.avgSprints},   {QStringLiteral("avgHie"), f.avgHie},
            {QStringLiteral("totalDistance"), f.totalDistance}};
}

// More bars get thinner ones: up to 3 are 24 wide, 4 to 6 are 16, 7 to 10 are 12, and from 11 on
// 8.
int MacOSTeamAnalyticsSection::barWidthFor(size_t bars) {
    if (bars <= 3) return 24;
    if (bars <= 6) return 16;
    if (bars <= 10) return 12;
    return 8;
}

int MacOSTeamAnalyticsSection::leaderboardColumnsFor(double windowWidth) { return windowWidth >= 1440 ? 3 : 2; }

double MacOSTeamAnalyticsSection::leaderboardCardWidthFor(double windowWidth, int columns) {
    const int n = std::max(1, columns);
    // Subtracts fixed widths and the gaps of 16 between cards, then shares the rest. A window of
    // 1440 with 3 columns gives (1440 - 760 - 32) / 3 = 216; one of 1439 with 2 columns gives
    // 331.5. At 1100 the share of 162 is raised to 200. The gap has to match the spacing of the
    // flow layout in buildLeaderboards(), and n is at least 1 so the division holds.
    return std::clamp((windowWidth - 320 - 400 - 40 - 16.0 * (n - 1)) / n, 200.0, 400.0);
}

std::vector<PlayerMetricData> MacOSTeamAnalyticsSection::rankPlayers(const std::vector<SessionDataModel>& rows,
                                                                     const std::vector<SessionPlayerModel>& sessionPlayers,
                                                                     const std::function<double(const SessionDataModel&)>& value) {
    // Each row yields at most one entry, so a player with two rows would be listed twice. Rows
    // whose player isn't in the session, or whose player record isn't loaded, are left out,
    // because there is no name to show.
    std::vector<PlayerMetricData> out;
    for (const SessionDataModel& row : rows) {
        const QString id = row.player_id.value_or(QString());
        const auto sp = std::find_if(sessionPlayers.begin(), sessionPlayers.end(), [&](const SessionPlayerModel& p) { return p.player_id == id; });
        if (sp == sessionPlayers.end() || !sp->player) continue;
        out.push_back({.playerId = id, .playerName = sp->player->shortDisplayName(), .position = sp->player->position, .value = value(row)});
    }
    // Highest first; the stable sort keeps equal players in the order of the rows, so ties don't
    // swap places between rebuilds on the same data.
    std::stable_sort(out.begin(), out.end(), [](const PlayerMetricData& a, const PlayerMetricData& b) { return a.value > b.value; });
    return out;
}

// ---- state ------------------------------------------------------------------------------------

void MacOSTeamAnalyticsSection::setCollapsed(bool collapsed) {
    if (collapsed == isCollapsed_) return;
    isCollapsed_ = collapsed;
    header_->setFolded(collapsed, true);
    // Runs at once instead of being scheduled, so the body appears or goes in the same step as the
    // header's fold. It also settles a rebuild that was already pending.
    rebuild();
}

bool MacOSTeamAnalyticsSection::cardShown(const QString& key) const {
    const MetricCardVisibility& visibility = container_.read(sessionMetricVisibilityProvider({sessionId_, userId_}));
    const auto it = visibility.find(key);
    // A card without an entry counts as shown; only a stored false hides it.
    return it == visibility.end() || it->second;
}

// The first call sets the flag and queues the work; further calls return until it has run, so
// three changes in one turn cost one rebuild. Tap handlers inside the body use it too, because a
// rebuild discards the very control that is still reporting its tap. With this as the timer's
// context, nothing runs once the section is gone.
void MacOSTeamAnalyticsSection::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in between, as from setCollapsed(), has cleared the flag, and the
        // queued call then has nothing to do.
        if (rebuildPending_) rebuild();
    });
}

void MacOSTeamAnalyticsSection::rebuild() {
    rebuildPending_ = false;
    TeamAnalyticsFocus focus;
    // Must come before the old body is hidden, since hiding takes the focus away from its
    // children. Focus outside the body, for instance on the header, survives by itself and isn't
    // noted.
    if (QWidget* f = QApplication::focusWidget(); f && body_ && body_->isAncestorOf(f)) {
        focus.name = f->objectName();
        (void)(teamAnalyticsRingOf<team_analytics::SegmentPill>(f, focus.ring) ||
               teamAnalyticsRingOf<team_analytics::LeaderboardItem>(f, focus.ring));
    }
    // Hiding takes the old body out of the layout at once, while its deletion waits for the event
    // loop in case one of its controls is still on the call stack. The pointers to the boards and
    // the pills lead into that body, so they are cleared with it; relayout() would otherwise use
    // deleted widgets.
    if (body_) {
        body_->hide();
        body_->deleteLater();
        body_ = nullptr;
        leaderboards_ = nullptr;
        pillsScroll_ = nullptr;
    }
    // buildComparison() sets it again, so it stays empty whenever no chart is on screen.
    chosenChart_.clear();

    const MetricKeySet selection = container_.read(sessionMetricSelectionProvider(sessionId_));
    const bool anyMetric = std::any_of(analyticsMetricKeys().begin(), analyticsMetricKeys().end(),
                                       [&](const QString& k) { return selection.contains(k); });
    const AsyncValue<SessionModel> context = container_.read(sessionContextProvider(sessionId_));
    const AsyncValue<std::vector<SessionDataModel>> data = container_.read(segmentFilteredSessionDataProvider(sessionId_));
    const AsyncValue<std::vector<QString>> titleState = container_.read(uniqueSessionSegmentTitlesProvider(sessionId_));
    // An error counts as no value here, even if the state still carries an earlier one.
    const SessionModel* session = context.hasError() ? nullptr : context.valueOrNull();
    const std::vector<SessionDataModel>* delivered = data.hasError() ? nullptr : data.valueOrNull();
    std::vector<QString> titles;
    // Failing titles only cost the pills: the list stays empty and the section can still show its
    // rows.
    if (!titleState.hasError() && titleState.valueOrNull()) titles = *titleState.valueOrNull();
    // Rows without an id are dropped before anything is counted, so the header, the summary and
    // the emptiness check agree on the same rows.
    std::vector<SessionDataModel> rows;
    if (delivered)
        std::copy_if(delivered->begin(), delivered->end(), std::back_inserter(rows), [](const SessionDataModel& r) { return r.id.has_value(); });

    // Empty rows alone don't hide the section. If a chosen segment has no data but titles exist,
    // the pills must stay, or there would be no way back to another segment.
    if (!anyMetric || !session || !delivered || (rows.empty() && titles.empty())) {
        shown_ = Shown::nothing;
        setVisible(false);
        return;
    }
    // Set before the fold is checked, so a folded header shows the current count as well.
    setTeamAnalyticsCount(header_, int(rows.size()));
    if (isCollapsed_) {
        shown_ = Shown::collapsed;
    } else {
        // A reload after a change of segment keeps the header and the pills on screen.
        body_ = buildBody(*session, rows, titles, data.isLoading());
        column_->addWidget(body_);
        body_->show();
        // Loading is tested before emptiness, in the same order as in buildBody(); the two have to
        // stay in step for shown_ to describe what is on screen.
        shown_ = data.isLoading() ? Shown::reloading : rows.empty() ? Shown::noSegmentData : Shown::content;
        // The new cards have no fixed width yet, and a resize event may not follow when the
        // section keeps its size.
        relayout();
        // The new body reuses the object names, so the focus goes to the control of the same name,
        // or nowhere if it no longer exists. The Tab reason is given when the old control showed
        // its ring, so that keyboard users see it again.
        if (!focus.name.isEmpty())
            if (auto* w = body_->findChild<QWidget*>(focus.name)) w->setFocus(focus.ring ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    setVisible(true);
    // The vertical policy is fixed, so the parent's layout has to be told that the wanted height
    // changed.
    updateGeometry();
}

// ---- building ---------------------------------------------------------------------------------

QWidget* MacOSTeamAnalyticsSection::buildBody(const SessionModel& session, const std::vector<SessionDataModel>& rows,
                                              const std::vector<QString>& titles, bool refreshing) {
    // The pills come first in every case, so another segment can be chosen while data loads or is
    // missing. Both of those states return early with a placeholder. After that, a builder
    // returning null simply means its part is left out.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("teamAnalyticsBody"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    if (!titles.empty()) v->addWidget(buildPills(titles, body));
    if (refreshing) {
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("teamAnalyticsLoading"));
        box->setMinimumHeight(96);
        auto* l = new QVBoxLayout(box);
        l->addWidget(new KvSpinner(24, 2.5, box), 0, Qt::AlignCenter);
        v->addWidget(box);
        return body;
    }
    if (rows.empty()) {
        auto* box = new QWidget(body);
        box->setObjectName(QStringLiteral("teamAnalyticsNoSegmentData"));
        box->setMinimumHeight(120);
        auto* l = new QVBoxLayout(box);
        l->addWidget(teamAnalyticsCaption(QStringLiteral("NO DATA FOR THIS SEGMENT"), box), 0, Qt::AlignCenter);
        v->addWidget(box);
        return body;
    }
    v->addWidget(buildSummary(rows, body));
    if (QWidget* comparison = buildComparison(session, rows, body)) v->addWidget(comparison);
    if (QWidget* boards = buildLeaderboards(session, rows, body)) v->addWidget(boards);
    if (QWidget* table = buildTable(session, body)) v->addWidget(table);
    return body;
}

QWidget* MacOSTeamAnalyticsSection::buildPills(const std::vector<QString>& titles, QWidget* parent) {
    const std::optional<QString> chosen = container_.read(analyticsSegmentSelectionProvider(sessionId_));
    // Created without a parent because the scroll area below takes it over as its widget.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("segmentPills"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const auto add = [&](const QString& label, bool selected, std::optional<QString> choice) {
        auto* pill = new team_analytics::SegmentPill(label, selected, row);
        // The count is taken before the pill is added: "FULL SESSION" is 0 and the first title 1.
        // rebuild() finds the focused pill again by this name.
        pill->setObjectName(QStringLiteral("segmentPill:") + QString::number(h->count())); // labels may repeat in another case
        // The tap changes only the selection. The subscription to that provider then brings the
        // rebuild that moves the highlight. The choice is captured by value, as the pill lives on
        // after this function returns.
        connect(pill, &KvButtonBase::tapped, this, [this, choice] {
            container_.notifier(analyticsSegmentSelectionProvider(sessionId_)).select(choice);
        });
        h->addWidget(pill);
    };
    // No choice stands for the whole session, so this pill is selected when the provider holds
    // none.
    add(QStringLiteral("FULL SESSION"), !chosen, std::nullopt);
    // Only the label is in capitals. Comparison and selection use the title as delivered, so "Warm
    // up" is shown as "WARM UP" but stored unchanged.
    for (const QString& title : titles) add(title.toUpper(), chosen && *chosen == title, title);
    h->addStretch(1);
    row->adjustSize();
    auto* scroll = new KvScrollArea(row, Qt::Horizontal, parent);
    scroll->setObjectName(QStringLiteral("segmentPillsScroll"));
    scroll->setFocusPolicy(Qt::NoFocus); // the pills take the focus themselves
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves no room for a horizontal scroll bar; relayout() adds it once the section's width is
    // known.
    scroll->setFixedHeight(row->sizeHint().height());
    pillsScroll_ = scroll;
    return scroll;
}

QWidget* MacOSTeamAnalyticsSection::buildSummary(const std::vector<SessionDataModel>& rows, QWidget* parent) {
    const std::map<QString, double> stats = calculateTeamStats(rows);
    const DistanceUnit distance = container_.read(distanceUnitProvider);
    const SpeedUnit speed = container_.read(speedUnitProvider);
    auto* strip = new TeamAnalyticsPanel(QStringLiteral("teamSummaryStrip"), true, parent);
    auto* h = new QHBoxLayout(strip);
    // One pixel on each side keeps the items from covering the panel's outline.
    h->setContentsMargins(1, 1, 1, 1);
    h->setSpacing(0);
    const auto add = [&](KvIcon icon, const QString& label, const QString& value, KvColor color) {
        // Equal stretch gives each item the same share of the strip, however many cards are
        // hidden.
        h->addWidget(new team_analytics::SummaryItem(icon, label, value, color, strip), 1);
    };
    // The number of players has no visibility switch and is added in every case; the other items
    // depend on cardShown().
    add(DesktopIcons::people(), QStringLiteral("PLAYERS"), QString::number(rows.size()), KvColor::accent);
    if (cardShown(QStringLiteral("distance")))
        add(DesktopIcons::map(), QStringLiteral("TOTAL DIST"),
            formatDistanceWithUnit(distance, stats.at(QStringLiteral("totalDistance")), distance == DistanceUnit::kilometers ? 1 : 0),
            KvColor::blue);
    if (cardShown(QStringLiteral("speed")))
        add(DesktopIcons::speedometer(), QStringLiteral("AVG SPEED"), formatSpeedWithUnit(speed, stats.at(QStringLiteral("avgSpeed"))),
            KvColor::green);
    if (cardShown(QStringLiteral("load")))
        add(DesktopIcons::bolt(), QStringLiteral("AVG LOAD SCORE"),
            metricText(metricDef(QStringLiteral("load_score")), stats.at(QStringLiteral("avgLoad")), {}), KvColor::violet);
    return strip;
}

QWidget* MacOSTeamAnalyticsSection::buildComparison(const SessionModel& session, const std::vector<SessionDataModel>& rows,
                                                    QWidget* parent) {
    const DistanceUnit du = container_.read(distanceUnitProvider);
    const SpeedUnit su = container_.read(speedUnitProvider);
    const bool km = du == DistanceUnit::kilometers;
    // The chart receives plain numbers and a suffix, so distance and top speed are converted to
    // the chosen unit here; DISTANCE/MIN stays in m/min. Missing values count as 0 and keep their
    // bar. Both distance charts share one card key and are hidden together.
    const std::vector<BarChartDef> all = {
        {QStringLiteral("DISTANCE"), QStringLiteral("distance"), KvColor::blue,
         [du](const SessionDataModel& r) { return r.total_distance_m.value_or(0) * factor(du); }, QLatin1Char(' ') + label(du), km ? 1 : 0},
        {QStringLiteral("DISTANCE/MIN"), QStringLiteral("distance"), KvColor::green,
         [](const SessionDataModel& r) { return r.distance_per_min.value_or(0); }, QStringLiteral(" m/min"), 1},
        {QStringLiteral("IMPACTS"), QStringLiteral("sprintRun"), KvColor::amber,
         [](const SessionDataModel& r) { return double(r.impact_count.value_or(0)); }, QString(), 0},
        {QStringLiteral("TOP SPEED"), QStringLiteral("speed"), KvColor::red,
         [su](const SessionDataModel& r) { return r.max_speed_ms.value_or(0) * factor(su); }, QLatin1Char(' ') + label(su), 1},
    };
    std::vector<BarChartDef> charts;
    std::copy_if(all.begin(), all.end(), std::back_inserter(charts), [&](const BarChartDef& d) { return cardShown(d.cardKey); });
    if (charts.empty()) return nullptr;
    // The index counts the charts currently shown, and their number can shrink: a stored 3 with
    // two charts left becomes 1. The field itself keeps its value, so the clamp has to be repeated
    // on each build.
    const int chosen = std::clamp(selectedChartIndex_, 0, int(charts.size()) - 1);
    const BarChartDef& chart = charts[size_t(chosen)];
    chosenChart_ = chart.title;

    std::map<QString, QString> names;
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{}))
        if (sp.player) names[sp.player_id] = sp.player->shortDisplayName();
    // The bars store this resolved colour and not the role, so themeChanged() has to recolour
    // them.
    const QColor tone = tokens().color(chart.color);
    std::vector<BarChartDataPoint> bars;
    for (const SessionDataModel& r : rows) {
        const QString id = r.player_id.value_or(QString());
        const auto name = names.find(id);
        // A row whose player has no known name still gets a bar, labelled from the first six
        // characters of the id. The leaderboards drop such rows instead.
        bars.push_back({shortPlayerLabel(name != names.end() ? name->second : id.left(6)), chart.value(r), tone});
    }
    std::stable_sort(bars.begin(), bars.end(), [](const BarChartDataPoint& a, const BarChartDataPoint& b) { return a.value > b.value; });

    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("playerComparison"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(teamAnalyticsCaption(QStringLiteral("PLAYER COMPARISON"), box));
    head->addStretch(1);
    auto* tabs = new QWidget(box);
    tabs->setObjectName(QStringLiteral("metricTabs"));
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(6);
    for (size_t i = 0; i < charts.size(); ++i) {
        auto* tab = team_analytics::SegmentPill::metricTab(charts[i].title, charts[i].color, int(i) == chosen, tabs);
        // Only the index is stored and the rebuild is queued, as the tapped tab belongs to the
        // body about to be replaced.
        connect(tab, &KvButtonBase::tapped, this, [this, i] {
            selectedChartIndex_ = int(i);
            scheduleRebuild();
        });
        tabRow->addWidget(tab);
    }
    head->addWidget(tabs);
    v->addLayout(head);

    auto* panel = new TeamAnalyticsPanel(QStringLiteral("playerComparisonPanel"), false, box);
    auto* pv = new QVBoxLayout(panel);
    pv->setContentsMargins(16, 14, 16, 12);
    pv->setSpacing(10);
    pv->addWidget(teamAnalyticsCaption(chart.title, panel));
    // Has to be filled before the bars are moved into the chart, since the bar width is taken from
    // their number. IMPACTS has an empty suffix and is passed as having no unit.
    BarChartCompact::Options options{.height = 200,
                                     .barWidth = double(barWidthFor(bars.size())),
                                     .unit = chart.unitSuffix.isEmpty() ? std::nullopt : std::optional<QString>(chart.unitSuffix),
                                     .decimals = chart.decimals,
                                     .minSlotWidth = 48};
    auto* bar = new BarChartCompact(std::move(bars), options, panel);
    bar->setObjectName(QStringLiteral("playerComparisonChart"));
    // Keeps the colour's role beside the chart; themeChanged() reads it back under this name to
    // find the new tone.
    bar->setProperty("colorRole", int(chart.color));
    pv->addWidget(bar);
    v->addWidget(panel);
    return box;
}

QWidget* MacOSTeamAnalyticsSection::buildLeaderboards(const SessionModel& session, const std::vector<SessionDataModel>& rows,
                                                      QWidget* parent) {
    const DistanceUnit du = container_.read(distanceUnitProvider);
    const SpeedUnit su = container_.read(speedUnitProvider);
    const std::map<QString, double> stats = calculateTeamStats(rows);
    // The average is a key into the map from calculateTeamStats(), not a figure. Unlike the
    // comparison chart, value returns the stored unit and format converts it on display, so
    // ranking doesn't depend on the unit setting.
    struct Board {
        QString title, cardKey, average;
        KvIcon icon;
        KvColor color;
        std::function<double(const SessionDataModel&)> value;
        std::function<QString(double)> format;
    };
    const int kmDecimals = du == DistanceUnit::kilometers ? 1 : 0;
    // SPEED ranks by each player's top speed and so compares with avgMaxSpeed, whereas the summary
    // strip shows avgSpeed. The formatters capture the units by value because they are handed to
    // cards that outlive this call.
    const std::vector<Board> boards = {
        {QStringLiteral("DISTANCE"), QStringLiteral("distance"), QStringLiteral("avgDistance"), DesktopIcons::map(), KvColor::blue,
         [](const SessionDataModel& r) { return r.total_distance_m.value_or(0); },
         [du, kmDecimals](double v) { return formatDistanceWithUnit(du, v, kmDecimals); }},
        {QStringLiteral("SPEED"), QStringLiteral("speed"), QStringLiteral("avgMaxSpeed"), DesktopIcons::speedometer(), KvColor::green,
         [](const SessionDataModel& r) { return r.max_speed_ms.value_or(0); }, [su](double v) { return formatSpeedWithUnit(su, v); }},
        {QStringLiteral("LOAD SCORE"), QStringLiteral("load"), QStringLiteral("avgLoad"), DesktopIcons::bolt(), KvColor::violet,
         [](const SessionDataModel& r) { return r.load_score.value_or(0); },
         [du, su](double v) { return metricText(metricDef(QStringLiteral("load_score")), v, {du, su}); }},
        {QStringLiteral("SPRINTS"), QStringLiteral("sprintRun"), QStringLiteral("avgSprints"), DesktopIcons::running(), KvColor::amber,
         [](const SessionDataModel& r) { return double(r.sprint_efforts.value_or(0)); }, &teamAnalyticsWhole},
        {QStringLiteral("HIE"), QStringLiteral("intensity"), QStringLiteral("avgHie"), DesktopIcons::flame(), KvColor::red,
         [](const SessionDataModel& r) { return double(r.hie_count.value_or(0)); }, &teamAnalyticsWhole},
    };
    const std::vector<SessionPlayerModel> players = session.session_players.value_or(std::vector<SessionPlayerModel>{});
    auto* host = new QWidget(parent);
    host->setObjectName(QStringLiteral("leaderboards"));
    auto* flow = new KvFlowLayout(host, 16, 16);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    int cards = 0;
    for (const Board& b : boards) {
        if (!cardShown(b.cardKey)) continue;
        std::vector<PlayerMetricData> entries = rankPlayers(rows, players, b.value);
        // Happens when no row belongs to a loaded player of the session; the board is then left
        // out instead of standing empty.
        if (entries.empty()) continue;
        // Cut after ranking, so the best five remain. The average shown beside them still comes
        // from all rows: with seven players it covers seven.
        if (entries.size() > 5) entries.resize(5);
        auto* card = new team_analytics::LeaderboardCard(b.title, b.icon, b.color, entries, b.format, stats.at(b.average), host);
        connect(card, &team_analytics::LeaderboardCard::playerOpened, this, &MacOSTeamAnalyticsSection::playerOpened);
        flow->addWidget(card);
        ++cards;
    }
    // The host already has a parent but isn't in a layout yet, so it can be deleted on the spot.
    // leaderboards_ stays null, which makes relayout() skip the cards.
    if (!cards) {
        delete host;
        return nullptr;
    }
    leaderboards_ = host;
    return host;
}

QWidget* MacOSTeamAnalyticsSection::buildTable(const SessionModel& session, QWidget* parent) {
    // Read from its own provider and not handed down from rebuild(), so the table's rows are
    // independent of those behind the summary, chart and boards.
    const AsyncValue<std::vector<SessionDataModel>> full = container_.read(sessionDataProvider(sessionId_));
    // An error, no value or no rows leaves out the table alone; the parts above it stay.
    if (full.hasError() || !full.valueOrNull() || full.valueOrNull()->empty()) return nullptr;
    const AsyncValue<std::vector<SessionDataModel>> every = container_.read(allSessionDataProvider(sessionId_));
    const TeamAnalyticsTableSetup setup = container_.read(teamAnalyticsTableSetupProvider(sessionId_));
    PlayertekMetricsView::Input in;
    in.sessionId = sessionId_;
    in.session = session;
    in.highlightMetrics = setup.profile.highlightMetrics;
    in.columns = setup.columns;
    in.allColumns = setup.profile.allColumns;
    in.rows = *full.valueOrNull();
    const std::vector<SessionDataModel>* allRows = every.hasError() ? nullptr : every.valueOrNull();
    // If the wider set failed, isn't there yet or is empty, the table's own rows stand in. in.rows
    // must therefore be filled before this line.
    in.allRows = allRows && !allRows->empty() ? *allRows : in.rows;
    for (const SessionPlayerModel& sp : session.session_players.value_or(std::vector<SessionPlayerModel>{}))
        if (sp.player) in.playerNames[sp.player_id] = sp.player->shortDisplayName();
    in.distanceUnit = container_.read(distanceUnitProvider);
    in.speedUnit = container_.read(speedUnitProvider);
    in.onOpenPlayer = [this](const QString& id) { emit playerOpened(id); };
    // The stored view state goes into the new table and each change comes back through the
    // callback, so the state of the table carries over to the next rebuild.
    auto* table = new PlayertekMetricsView(std::move(in), tableState_);
    table->setOnViewStateChanged([this](const PlayertekMetricsView::ViewState& s) { tableState_ = s; });
    connect(table, &PlayertekMetricsView::metricInfoRequested, this, [table](const QString& key) { showMetricInfo(table, key); });
    // The fold is kept in this class because the wrapper is created anew each time. Its callback
    // flips the flag and queues the rebuild, which then passes the new value in.
    return new MacOSAnalyticsSection(
        QStringLiteral("Team Metrics Table"), isTableCollapsed_,
        [this] {
            isTableCollapsed_ = !isTableCollapsed_;
            scheduleRebuild();
        },
        table, parent);
}

// Called after each build and on each resize. Both parts cope with missing widgets: the cast gives
// null without pills, and without boards it returns early.
void MacOSTeamAnalyticsSection::relayout() {
    if (auto* scroll = qobject_cast<KvScrollArea*>(pillsScroll_)) {
        const QSize row = scroll->widget()->sizeHint();
        // The pills span the section's width.
        scroll->setFixedHeight(row.height() + (row.width() > width() ? scroll->horizontalScrollBar()->sizeHint().height() : 0));
    }
    if (!leaderboards_) return;
    // The card width follows displayWidth(), not the section's own width, as the formula subtracts
    // its fixed widths from a whole window.
    const double window = displayWidth(this);
    // The conversion cuts the fraction, so 331.5 becomes 331 and the cards together don't exceed
    // the width worked out for them.
    const int w = int(leaderboardCardWidthFor(window, leaderboardColumnsFor(window)));
    for (auto* card : leaderboards_->findChildren<team_analytics::LeaderboardCard*>()) card->setFixedWidth(w);
    // Other card widths can change how the cards wrap and thus the height needed.
    leaderboards_->updateGeometry();
}

void MacOSTeamAnalyticsSection::themeChanged() {
    // The bars carry plain colours: give them the new theme's tone.
    BarChartCompact* chart = barChart();
    // There is no chart while the section is folded, hidden, loading or without chart cards. The
    // check for data also guards front() below.
    if (!chart || chart->data().empty()) return;
    const QColor tone = tokens().color(KvColor(chart->property("colorRole").toInt()));
    // One bar stands for all, since buildComparison() gives every bar the same tone; an unchanged
    // tone spares the chart new data.
    if (chart->data().front().color == tone) return;
    // Works on a copy and hands it back through setData(), so labels, values and order stay as
    // built.
    std::vector<BarChartDataPoint> bars = chart->data();
    for (BarChartDataPoint& b : bars) b.color = tone;
    chart->setData(std::move(bars));
}

void MacOSTeamAnalyticsSection::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // The width decides whether the pills need a scroll bar, so it is checked again on each
    // resize.
    relayout();
}

// ---- parts for tests ----------------------------------------------------------------------------

namespace {
// Segment pills and chart tabs are the same class, so isMetricTab() tells them apart. Without a
// body, as when folded or hidden, the list is empty.
QList<team_analytics::SegmentPill*> teamAnalyticsPills(QWidget* body, bool metricTabs) {
    QList<team_analytics::SegmentPill*> pills;
    if (!body) return pills;
    for (auto* pill : body->findChildren<team_analytics::SegmentPill*>())
        if (pill->isMetricTab() == metricTabs) pills << pill;
    return pills;
}
} // namespace

QList<team_analytics::SegmentPill*> MacOSTeamAnalyticsSection::segmentPills() const { return teamAnalyticsPills(body_, false); }

QList<team_analytics::SummaryItem*> MacOSTeamAnalyticsSection::summaryItems() const {
    return body_ ? body_->findChildren<team_analytics::SummaryItem*>() : QList<team_analytics::SummaryItem*>{};
}

QList<team_analytics::SegmentPill*> MacOSTeamAnalyticsSection::metricTabs() const { return teamAnalyticsPills(body_, true); }

// Also used by themeChanged(), so it has to keep returning the comparison chart, the one that
// carries the colour role. It is null without a body or when no chart card is shown.
BarChartCompact* MacOSTeamAnalyticsSection::barChart() const { return body_ ? body_->findChild<BarChartCompact*>() : nullptr; }

QList<team_analytics::LeaderboardCard*> MacOSTeamAnalyticsSection::leaderboardCards() const {
    return body_ ? body_->findChildren<team_analytics::LeaderboardCard*>() : QList<team_analytics::LeaderboardCard*>{};
}

MacOSAnalyticsSection* MacOSTeamAnalyticsSection::tableSection() const {
    // Null without a body and also when buildTable() found no rows, so callers have to check it.
    return body_ ? body_->findChild<MacOSAnalyticsSection*>() : nullptr;
}

PlayertekMetricsView* MacOSTeamAnalyticsSection::metricsTable() const {
    return body_ ? body_->findChild<PlayertekMetricsView*>() : nullptr;
}

} // namespace kv
