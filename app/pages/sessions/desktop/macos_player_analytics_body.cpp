/*
 * Fills the desktop analytics page for one player in one session: a hero strip, a row of segment
 * chips, a tab bar and a scrolling tab body. buildContentFrame lays out empty slots, and fillHero,
 * fillChips and fillBody then put freshly built widgets into them from the current provider
 * values. A tab click, an arrow key or a hero metric tap ends in selectTab, which stores the index
 * and rebuilds the body, while a chip tap writes the chosen segment to a provider. Tab index,
 * collapsed sections and the segment timeline chart live on the page, so they outlast a rebuild of
 * the body. The frame has to exist before the fill methods run, since they use its slots and
 * scroll area directly.
 */
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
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
#include "app/components/kv_button.h"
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
#include "app/pages/sessions/desktop/components/focus_ring_widget.h"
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

// The selected tab is set heavier, 800 against 700, so its text can measure wider; width() allows
// for that.
TextStyle analyticsTabStyle(bool selected) {
    return KvTheme::monoStyle({.fontSize = 11, .fontWeight = selected ? 800 : 700, .letterSpacing = 1.2});
}

// The five tabs; the hovered and the selected one in the strong ink, Left / Right move.
class AnalyticsTabBar : public FocusRingTabStrip {
public:
    explicit AnalyticsTabBar(int current, std::function<void(int)> onSelect) : onSelect_(std::move(onSelect)) {
        current_ = current;
        setObjectName(QStringLiteral("analyticsTabs"));
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt sends move events only while a button is held, and the hover colour
        // would not follow the pointer.
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(40);
    }
    // A label's position is the tab index that selectTab stores and fillBody switches on, so the
    // order has to agree with the page's tab constants. The count of five is repeated in tabCount,
    // sizeHint, and the mouse and key handlers; change them together.
    static const QStringList& labels() {
        static const QStringList l{QStringLiteral("OVERVIEW"), QStringLiteral("MAPS"), QStringLiteral("ZONES"), QStringLiteral("EVENTS"),
                                   QStringLiteral("HISTORY")};
        return l;
    }
    // Tabs are laid out left to right from a 20 px margin by adding up the widths before them.
    // With widths of 110 and 80, tab 1 starts at 130 and tab 2 at 210.
    QRectF tabRect(int i) const override {
        double x = 20;
        for (int k = 0; k < i; ++k) x += width(k);
        return QRectF(x, 0, width(i), height());
    }
    // The right edge of the last tab plus the same 20 px margin as on the left.
    QSize sizeHint() const override { return QSize(int(tabRect(4).right()) + 20, 40); }

protected:
    // The qualified QWidget::width() is needed because the private width(int) of this class hides
    // the inherited one.
    void paintBaseLine(QPainter& p, const KvTokens& t) override { p.fillRect(QRect(0, height() - 1, QWidget::width(), 1), t.line); }
    void paintTab(QPainter& p, const KvTokens& t, int i, const QRectF& r) override {
        TextStyle s = analyticsTabStyle(i == current_);
        s.color = i == current_ || i == hovered_ ? t.ink : t.readable(t.inkSubtle, t.surface);
        KvText::draw(p, r, s, labels()[i], {.alignment = Qt::AlignCenter, .textScale = textScale()});
        // The accent underline is 2 px high and inset 8 px on both sides, so it is 16 px narrower
        // than the tab's hit area.
        if (i == current_) p.fillRect(QRectF(r.left() + 8, height() - 2, r.width() - 16, 2), t.accent);
    }
    int tabCount() const override { return 5; }
    void mouseMoveEvent(QMouseEvent* e) override {
        // -1 stands for no tab under the pointer. QRectF::contains counts the edges as inside, so
        // on a border shared by two tabs both match and the right one wins, as the loop runs on.
        int h = -1;
        for (int i = 0; i < 5; ++i)
            if (tabRect(i).contains(e->position())) h = i;
        // Repaints only when the hovered tab changes, not on every pixel of movement.
        if (h != hovered_) {
            hovered_ = h;
            update();
        }
    }
    void leaveEvent(QEvent* e) override {
        hovered_ = -1;
        update();
        FocusRingTabStrip::leaveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Left on the first tab and Right on the last do not wrap around; they go to the base
        // class like any other key.
        if (e->key() == Qt::Key_Left && current_ > 0) select(current_ - 1);
        else if (e->key() == Qt::Key_Right && current_ < 4) select(current_ + 1);
        else FocusRingTabStrip::keyPressEvent(e);
    }

private:
    // Measures in the selected style whatever the tab's state, so tabs keep their places when the
    // selection moves. The extra 36 px leave 18 px on either side of the centred label.
    double width(int i) const {
        return KvText::measure(analyticsTabStyle(true), labels()[i], KvText::kUnbounded, {.textScale = textScale()}).width() + 36;
    }
    // Reports the choice without touching current_; the page's selectTab answers with setCurrent,
    // which keeps the page's index the one that counts.
    void select(int i) override {
        if (onSelect_) onSelect_(i);
    }
    int hovered_ = -1;
    std::function<void(int)> onSelect_;
};

// One segment chip: the page's red when selected, outlined otherwise.
KvButton* analyticsSegmentChip(const QString& label, bool selected) {
    const QColor accent = analyticsPageAccent();
    auto* b = new KvButton({.normal = {{}, KvColor::lineStrong, KvColor::ink},
                            .selected = KvButtonColors{accent, {}, KvTone::onFill(accent)},
                            .radius = 6,
                            .inset = 0.5,
                            .text = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 700, .letterSpacing = 1.0}),
                            .padX = 12,
                            .height = 28},
                           label);
    // The page finds its chips again by this object name in segmentChipLabels, selectedSegmentChip
    // and segmentChip, so a rename has to be made there too.
    b->setObjectName(QStringLiteral("segmentChip"));
    b->setSelected(selected);
    return b;
}

// Builds a section that starts expanded and has no toggle callback, unlike the Source Data section
// in fillBody.
QWidget* analyticsPageSection(const QString& title, QWidget* content) {
    return new MacOSAnalyticsSection(title, false, {}, content);
}

} // namespace
// Creates the fixed skeleton once per content widget. The slots stay in place and only their
// contents are swapped, so the fill methods can run again without disturbing the layout order.
void MacOSPlayerAnalyticsPage::buildContentFrame() {
    content_ = new QWidget(this);
    QVBoxLayout* v = KvFormBuilder::plainColumn(content_);
    toolbarSlot_ = new KvFormSlot(content_);
    v->addWidget(toolbarSlot_);
    v->addSpacing(16);
    heroSlot_ = new KvFormSlot(content_);
    v->addWidget(heroSlot_);
    v->addSpacing(16);
    // No spacing follows this slot because the chip row brings its own 16 px bottom margin; when
    // the slot is hidden, the gap goes with it.
    chipsSlot_ = new KvFormSlot(content_);
    v->addWidget(chipsSlot_);
    auto* tabs = new AnalyticsTabBar(selectedTab_, [this](int i) { selectTab(i); });
    tabBar_ = tabs;
    v->addWidget(tabs);
    scroll_ = new KvScrollArea(nullptr);
    scroll_->setObjectName(QStringLiteral("analyticsTabBody"));
    // A bar that is always present keeps the width available to the body from changing with the
    // body's height, for example between a short and a long tab.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The stretch factor gives the scroll area the height left over by the toolbar, hero, chips
    // and tabs.
    v->addWidget(scroll_, 1);
    root_->addWidget(content_);
    // In Qt a child created under a parent that is already visible stays hidden until it is shown.
    if (isVisible()) content_->show();
}

// Gathers the figures for the hero strip and swaps in a new one. Without a session it returns
// early and leaves the slot as it was.
void MacOSPlayerAnalyticsPage::fillHero() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    if (!d.session) return;
    MacOSAnalyticsHeroStrip::Inputs in;
    in.row = d.shown;
    in.playerName = d.player() ? d.player()->displayName() : QStringLiteral("Unknown Player");
    in.positionLabel = playerAnalyticsPositionLabel(d.player(), d.shown, d.sessionPlayer);
    in.minutesLabel = playerAnalyticsMinutesLabel(*d.session, d.shown);
    in.contextLine = playerAnalyticsContextLine(*d.session, d.shown);
    in.pbAlert = playerAnalyticsPbAlert(d.player(), d.shown);
    in.references.teamDistance = d.team.total_distance_m;
    in.references.teamSpeed = d.team.max_speed_ms;
    in.references.teamLoad = d.team.load_score;
    in.references.teamHsr = d.team.hsr_distance_m;
    // The team's sprint count is converted to double for the reference; when it is absent the
    // reference stays unset rather than becoming 0.
    if (d.team.sprint_efforts) in.references.teamSprints = double(*d.team.sprint_efforts);
    const AnalyticsUIState& ui = container_.read(playerAnalyticsUIProvider);
    // The season baseline is read only when the toggle is on. While the provider has no value, the
    // strip is built without a season reference.
    if (ui.showSeasonAverage()) {
        const auto& baseline = container_.read(playerSeasonBaselineProvider(PlayerSeasonBaselineQuery{playerId_, sessionId_, ui.seasonActivityFilter}));
        if (const auto* value = baseline.valueOrNull()) in.references.season = *value;
    }
    hero_ = new MacOSAnalyticsHeroStrip(container_, std::move(in));
    connect(hero_, &MacOSAnalyticsHeroStrip::metricTapped, this, [this](const QString& key) { onHeroMetricTap(key); });
    heroSlot_->replace(hero_);
}

// Rebuilds the chip row from the session's segment titles. On an error, while there is no value
// yet, or with an empty list, the slot is emptied and hidden.
void MacOSPlayerAnalyticsPage::fillChips() {
    const AsyncValue<std::vector<QString>>& titles = container_.read(uniqueSessionSegmentTitlesProvider(sessionId_));
    const std::vector<QString>* list = titles.valueOrNull();
    if (titles.hasError() || !list || list->empty()) {
        chipsSlot_->replace(nullptr);
        chipsSlot_->hide();
        return;
    }
    const std::optional<QString> selection = container_.read(analyticsSegmentSelectionProvider(sessionId_));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("segmentChips"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(20, 0, 20, 16);
    h->setSpacing(8);
    // The empty optional means the full session, so comparing it with the selection marks the
    // right chip without a special case. The tap handler copies the value and writes it to the
    // provider; it does not restyle the chips itself.
    const auto add = [&](const QString& label, std::optional<QString> value) {
        auto* chip = analyticsSegmentChip(label, selection == value);
        connect(chip, &KvButtonBase::tapped, this,
                [this, value] { container_.notifier(analyticsSegmentSelectionProvider(sessionId_)).select(value); });
        h->addWidget(chip);
    };
    add(QStringLiteral("FULL SESSION"), std::nullopt);
    // Only the label is upper-cased. A title "First Half" shows as "FIRST HALF", but the provider
    // gets "First Half", which is also what the selection is compared with.
    for (const QString& t : *list) add(t.toUpper(), t);
    h->addStretch(1);
    auto* scroll = new KvScrollArea(row, Qt::Horizontal);
    scroll->setObjectName(QStringLiteral("segmentChipScroll"));
    chipsSlot_->replace(scroll);
    chipsSlot_->show();
}

// Builds the whole body of the selected tab anew, then swaps it into the scroll area and restores
// the scroll position. Tab changes and section toggles both come through here. Without a session
// the present body is left alone.
void MacOSPlayerAnalyticsPage::fillBody() {
    const AnalyticsPageRows d = analyticsPageRows(container_, sessionId_, playerId_);
    if (!d.session) return;
    const bool advanced = container_.read(playerAnalyticsUIProvider).density == AnalyticsDensity::advanced;
    const std::optional<MetricKeySet> keys = container_.read(analyticsPageColumnKeysProvider(sessionId_));
    // Two states are kept apart: no key set leaves columnKeys_ empty and scopeKeys null, while a
    // set without entries gives a non-null, empty set.
    columnKeys_.reset();
    VisibleMetricsScope::Keys scopeKeys;
    if (keys) {
        QSet<QString> set;
        for (const QString& k : keys->keys()) set.insert(k);
        columnKeys_ = set;
        scopeKeys = std::make_shared<const QSet<QString>>(set);
    }
    const QString playerName = d.player() ? d.player()->displayName() : QStringLiteral("Unknown Player");

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The overview has no side margins here because its blocks add 20 px of their own; the other
    // tabs get their 20 px from this column.
    column->setContentsMargins(selectedTab_ == overview ? 0 : 20, 20, selectedTab_ == overview ? 0 : 20, 48);
    column->setSpacing(16);
    // The bands of the thresholds the rows were computed with, once they are resolved.
    const MetricProfile* resolved = container_.read(sessionResolvedProfileProvider(sessionId_)).valueOrNull();
    // Until the resolved profile has a value, the session's metric profile supplies the bands, so
    // the cards can be built at once.
    const SpeedBandScheme bands = resolved ? resolved->speedBands : container_.read(sessionMetricProfileProvider(sessionId_)).speedBands;
    // The chart is held aside and timeline_ cleared first. After the switch, a timeline_ that
    // differs from keptChart shows that this build did not take the chart over.
    QPointer<MacOSSegmentOverviewChart> keptChart = timeline_;
    timeline_ = nullptr;
    switch (selectedTab_) {
    case overview: {
        // The chart needs a row id for its data, so a row without one gets no timeline even in
        // advanced density.
        if (advanced && d.shown.id) {
            MacOSSegmentOverviewChart::Inputs in;
            in.sessionDataId = *d.shown.id;
            in.segments = d.playerSegments;
            // Joins update time and total distance, as in "<time>|5230", so a change in either one
            // alters the marker. With both missing it is just "|".
            in.changeMarker = (d.shown.updated_at ? d.shown.updated_at->toIso8601String() : QString()) + QLatin1Char('|') +
                              (d.shown.total_distance_m ? numToString(*d.shown.total_distance_m) : QString());
            in.speedBands = bands;
            // These peaks and counts come from d.full, while the id and marker above come from
            // d.shown; the two need not be the same row.
            in.peakSpeed = d.full.max_speed_ms;
            in.sprintCount = d.full.sprint_efforts;
            in.peakAcceleration = d.full.max_acceleration;
            in.accelerationCount = d.full.accelerations_3ms;
            in.decelerationCount = d.full.decelerations_3ms;
            // The chart lives across rebuilds, so that only a new row or change marker loads again.
            if (keptChart) {
                // Detaches the chart from the old body, which would otherwise delete it as its
                // child once the old body is released below.
                keptChart->setParent(nullptr);
                keptChart->setInputs(std::move(in));
                timeline_ = keptChart;
            } else timeline_ = new MacOSSegmentOverviewChart(container_, std::move(in));
            auto* wrap = new QWidget;
            auto* wv = new QVBoxLayout(wrap);
            wv->setContentsMargins(20, 0, 20, 20);
            wv->addWidget(timeline_);
            // setParent hides a widget in Qt, so the reused chart has to be shown again.
            timeline_->show();
            column->addWidget(wrap);
        }
        auto* grid = new QWidget;
        auto* gv = new QVBoxLayout(grid);
        gv->setContentsMargins(20, 0, 20, 0);
        gv->addWidget(new MacOSAnalyticsOverviewGrid(container_, *d.session, playerId_, d.shown, bands));
        column->addWidget(grid);
        // Outside advanced density the overview ends with the grid; the detailed sections below
        // are not built.
        if (!advanced) break;
        auto* sections = new QWidget;
        auto* sv = new QVBoxLayout(sections);
        sv->setContentsMargins(20, 20, 20, 0);
        sv->setSpacing(0);
        const SessionDataModel& row = d.shown;
        sv->addWidget(analyticsPageSection(QStringLiteral("Distance & Speed"),
                                           new AnalyticsTwoColumnGrid({new AnalyticsDistanceCard(container_, row), new AnalyticsSpeedCard(container_, row)})));
        auto* activity = new QWidget;
        auto* av = new QVBoxLayout(activity);
        av->setContentsMargins(0, 0, 0, 0);
        av->setSpacing(12);
        av->addWidget(new AnalyticsTwoColumnGrid({new AnalyticsSprintRunCard(container_, row, d.team), new AnalyticsIntensityCard(container_, row)}));
        if (row.speed_zone_distribution) av->addWidget(new SpeedZoneHistogram(row.speed_zone_distribution, row.work_ratio));
        sv->addWidget(analyticsPageSection(QStringLiteral("Activity"), activity));
        sv->addWidget(analyticsPageSection(QStringLiteral("Load & Recovery"),
                                           new AnalyticsTwoColumnGrid({new AnalyticsLoadCard(container_, row), new AnalyticsAccelerationCard(container_, row)})));
        // The opener runs later, on a tap, so it keeps a pointer to the container instead of a
        // reference to a local. The container has to outlive the card.
        ProviderContainer* c = &container_;
        SetWeightOpener opener = [c](QWidget* context, SetWeightRequest request) { return SetWeightSheet::open(context, *c, std::move(request)); };
        sv->addWidget(analyticsPageSection(
            QStringLiteral("Advanced Metrics"),
            new AnalyticsTwoColumnGrid({new AnalyticsMomentumCard(container_, row, d.player() ? d.player()->weight_kg : std::nullopt, playerId_, playerName,
                                                                  std::move(opener))})));
        // Left out both when there is no key set and when the set is empty.
        if (columnKeys_ && !columnKeys_->isEmpty())
            sv->addWidget(analyticsPageSection(QStringLiteral("Sport-Specific Metrics"), new SportSpecificAnalyticsSection(container_, row, *columnKeys_)));
        if (HeartRateCard::hasData(row)) sv->addWidget(analyticsPageSection(QStringLiteral("Heart Rate"), new HeartRateCard(row)));
        if (const std::optional<VendorProvenance> provenance = VendorProvenance::forSessionData(row)) {
            // The collapsed state is read from the page because this section is recreated on every
            // rebuild; the toggle flips it and calls fillBody again.
            sv->addWidget(new MacOSAnalyticsSection(QStringLiteral("Source Data"), isSectionCollapsed(QStringLiteral("source_data")),
                                                    [this] { toggleSection(QStringLiteral("source_data")); }, new VendorMetricsList(*provenance),
                                                    new ProvenanceBadge(provenance->providerLabel()), nullptr));
        }
        column->addWidget(sections);
        break;
    }
    case maps: {
        // Both maps take d.full, not the shown row, together with the player's segments. In basic
        // density the track map has the full width; in advanced the heatmap joins it with equal
        // stretch.
        auto* pair = new QWidget;
        auto* ph = new QHBoxLayout(pair);
        ph->setContentsMargins(0, 0, 0, 0);
        ph->setSpacing(16);
        // The track's colours by the thresholds the rows were computed with, once they are resolved.
        ph->addWidget(new MacOSAnalyticsMapCard(container_, MacOSAnalyticsMapCard::Kind::track, d.full, d.playerSegments, playerName,
                                                resolved ? std::optional<MetricThresholds>(resolved->thresholds) : std::nullopt),
                      1);
        if (advanced)
            ph->addWidget(new MacOSAnalyticsMapCard(container_, MacOSAnalyticsMapCard::Kind::heatmap, d.full, d.playerSegments, playerName), 1);
        column->addWidget(pair);
        break;
    }
    case zones:
        column->addWidget(new MacOSAnalyticsSpeedZonesCard(container_, d.shown, bands));
        column->addWidget(new MacOSAnalyticsZoneSupplementCard(d.shown, !advanced, container_.read(distanceUnitProvider)));
        break;
    case events:
        // Prefers the id stored in the session row and falls back to the page's own sessionId_
        // when the row has none.
        column->addWidget(new MacOSAnalyticsEventsCard(container_, d.session->id.value_or(sessionId_), playerId_, advanced));
        break;
    case history:
        column->addWidget(new MacOSAnalyticsHistorySparklineCard(container_, playerId_));
        if (advanced) column->addWidget(new MacOSAnalyticsHistoryListCard(container_, playerId_));
        break;
    default: break;
    }
    // Reached when the chart exists but was not reused, for instance after leaving the overview or
    // dropping to basic density.
    if (keptChart && keptChart != timeline_) keptChart->deleteLater();
    column->addStretch(1);
    // Read before the swap, since replacing the widget changes the scroll range and can reset the
    // position.
    const int offset = scroll_->verticalScrollBar()->value();
    auto* scope = new VisibleMetricsScope(scopeKeys, body);
    bodyScope_ = scope;
    // takeWidget hands the old body back to the caller, whereas setWidget would delete it on the
    // spot. The rebuild may have been started by a control inside that body, such as the Source
    // Data toggle, so deletion has to wait until its handler has returned.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(scope);
    scroll_->setWidgetResizable(true);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // Qt requires an explicit show() for a widget added to a scroll area that is already visible.
    scope->show();
    // The scroll bar clamps the value to its range, so an offset of 900 on a body that scrolls
    // only to 300 ends at 300.
    scroll_->verticalScrollBar()->setValue(offset);
}

// Ignores indexes outside 0 to 4. Before the frame is built it just stores the index, which
// buildContentFrame then passes to the new tab bar. Choosing the current tab again still rebuilds
// the body.
void MacOSPlayerAnalyticsPage::selectTab(int index) {
    if (index < 0 || index > 4) return;
    selectedTab_ = index;
    if (tabBar_) static_cast<AnalyticsTabBar*>(tabBar_)->setCurrent(index);
    if (scroll_) fillBody();
}

// A key that was never toggled counts as expanded, and the lookup does not insert it.
bool MacOSPlayerAnalyticsPage::isSectionCollapsed(const QString& key) const {
    auto it = collapsed_.find(key);
    return it != collapsed_.end() && it->second;
}

void MacOSPlayerAnalyticsPage::toggleSection(const QString& key) {
    collapsed_[key] = !isSectionCollapsed(key);
    if (scroll_) fillBody();
}

// High-speed running leads to the zones tab and sprints to the events tab. Distance, speed and
// load have their detail sections in the overview only in advanced density, so that density is
// requested as well; any other key just opens the overview.
void MacOSPlayerAnalyticsPage::onHeroMetricTap(const QString& key) {
    if (key == QStringLiteral("hsr")) selectTab(zones);
    else if (key == QStringLiteral("sprints")) selectTab(events);
    else if (key == QStringLiteral("distance") || key == QStringLiteral("speed") || key == QStringLiteral("load")) {
        selectTab(overview);
        spawn(container_.notifier(playerAnalyticsUIProvider).setDensity(AnalyticsDensity::advanced), "MacOSPlayerAnalyticsPage.setDensity");
    } else selectTab(overview);
    // fillBody keeps the old scroll offset, so a jump from the hero strip has to go back to the
    // top explicitly.
    if (scroll_) scroll_->verticalScrollBar()->setValue(0);
}

QStringList MacOSPlayerAnalyticsPage::segmentChipLabels() const {
    QStringList out;
    // isHidden asks about the widget's own hidden flag, not whether it is on screen, so the chips
    // are still reported while the page's window is not shown.
    if (!chipsSlot_ || !content_ || chipsSlot_->isHidden()) return out;
    for (auto* chip : chipsSlot_->findChildren<KvButtonBase*>(QStringLiteral("segmentChip")))
        if (!chip->isHidden()) out << chip->accessibleName();
    return out;
}

// Returns an empty string when no chip is selected. The cast to KvButton relies on the name
// "segmentChip" being given to that type, as analyticsSegmentChip does.
QString MacOSPlayerAnalyticsPage::selectedSegmentChip() const {
    if (!chipsSlot_ || !content_) return {};
    for (auto* chip : chipsSlot_->findChildren<KvButtonBase*>(QStringLiteral("segmentChip")))
        if (!chip->isHidden() && static_cast<KvButton*>(chip)->isSelected()) return chip->accessibleName();
    return {};
}

// The comparison is case-sensitive and uses the chip's accessible name, not the original segment
// title. Returns null when nothing matches.
KvButtonBase* MacOSPlayerAnalyticsPage::segmentChip(const QString& label) const {
    if (!chipsSlot_ || !content_) return nullptr;
    for (auto* chip : chipsSlot_->findChildren<KvButtonBase*>(QStringLiteral("segmentChip")))
        if (!chip->isHidden() && chip->accessibleName() == label) return chip;
    return nullptr;
}

// Searches the state widget, not the content, and yields null when there is no such widget.
KvButtonBase* MacOSPlayerAnalyticsPage::stateButton(const QString& label) const {
    if (!stateWidget_) return nullptr;
    for (auto* b : stateWidget_->findChildren<KvButton*>())
        if (b->label() == label) return b;
    return nullptr;
}

// Null whenever the last rebuild made no chart, so callers have to check it.
MacOSSegmentOverviewChart* MacOSPlayerAnalyticsPage::timeline() const { return timeline_.data(); }

// Collects section and card titles into one list, nested ones included. Only a widget's own hidden
// flag is tested, so a card inside a hidden parent can still be listed.
QStringList MacOSPlayerAnalyticsPage::tabBodyTitles() const {
    QStringList out;
    if (!bodyScope_) return out;
    for (QWidget* w : bodyScope_->findChildren<QWidget*>()) {
        if (w->isHidden()) continue;
        if (auto* s = qobject_cast<MacOSAnalyticsSection*>(w)) out << s->title();
        else if (auto* c = qobject_cast<AnalyticsCardShell*>(w)) out << c->title();
    }
    return out;
}

} // namespace kv
