/*
 * Shows one team's analytics for a chosen period. A chip tap runs through setDays to watch, which
 * subscribes to the provider under the key of days and team and then calls rebuild; later changes
 * of that provider call rebuild again. rebuild reads the same key, drops the old view and puts a
 * spinner, a message or the sections into body_. The section pointers are set while content is
 * shown and null otherwise, and arrange picks the direction of the trend and intensity pair from
 * the width of body_.
 */
#include "app/components/kv_filter_chip.h"
#include "app/pages/teams/widgets/analytics/macos_team_analytics_panel.h"

#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/pages/teams/widgets/analytics/team_intensity_distribution.h"
#include "app/pages/teams/widgets/analytics/team_kpi_strip.h"
#include "app/pages/teams/widgets/analytics/team_player_table.h"
#include "app/pages/teams/widgets/analytics/team_positional_breakdown.h"
#include "app/pages/teams/widgets/analytics/team_session_comparison.h"
#include "app/pages/teams/widgets/analytics/team_trend_chart.h"
#include "app/theme/kv/kv_theme.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kv {

namespace {

// Compared with the width of body_, bound included: 1100 puts the pair side by side, 1099 stacks
// it.
constexpr int kPanelSideBySide = 1100;

// A section: its upper-case caption over its view.
QWidget* panelSection(const QString& caption, QWidget* view, QStringList& captions) {
    // Recorded in call order, so captions() gives the sections as they are laid out without
    // walking the widgets.
    captions << caption;
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* label = new KvLabel(caption, KvTheme::sansStyle({.fontSize = 11, .fontWeight = 800, .letterSpacing = 1.0}), KvColor::inkMuted, box);
    label->setObjectName(QStringLiteral("analyticsCaption"));
    v->addWidget(label);
    v->addWidget(view);
    return box;
}

// Equal stretches above and below share the spare height; the layout makes the child part of the
// host, so deleting the host deletes both.
QWidget* panelCentred(QWidget* child) {
    auto* host = new QWidget;
    auto* v = new QVBoxLayout(host);
    v->addStretch(1);
    v->addWidget(child, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return host;
}

} // namespace

const std::vector<int>& MacOSTeamAnalyticsPanel::dayOptions() {
    // 0 stands for the whole history. The order matters: chips_ is filled from this list and
    // looked up by the same index.
    static const std::vector<int> options{7, 14, 30, 0};
    return options;
}

QString MacOSTeamAnalyticsPanel::dayLabel(int days) { return days == 0 ? QStringLiteral("ALL") : QString::number(days) + QStringLiteral(" DAYS"); }

std::pair<QString, QString> MacOSTeamAnalyticsPanel::emptyTexts(int days) {
    // With the whole history already chosen there is no wider period to suggest, so the hint turns
    // to bringing data in.
    if (days <= 0) return {QStringLiteral("No session data for this team yet."), QStringLiteral("Import a CSV or sync pods to see analytics.")};
    return {QStringLiteral("No session data in the last %1 days.").arg(days), QStringLiteral("Select ALL to see the team's full history.")};
}

// body_ and its layout must exist before watch() runs, because that call ends in a rebuild() that
// adds a view to them.
MacOSTeamAnalyticsPanel::MacOSTeamAnalyticsPanel(ProviderContainer& container, QString teamId, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), teamId_(std::move(teamId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSTeamAnalyticsPanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    auto* selector = new QHBoxLayout;
    selector->setSpacing(6);
    for (int d : dayOptions()) {
        auto* chip = new KvFilterChip(dayLabel(d), std::nullopt, d == days_, this);
        connect(chip, &KvFilterChip::tapped, this, [this, d] { setDays(d); });
        chips_.push_back(chip);
        selector->addWidget(chip);
    }
    selector->addStretch(1);
    v->addLayout(selector);
    body_ = new QWidget(this);
    // Watches body_ and not the panel, since the pair is arranged by the width the layout finally
    // gives to body_.
    body_->installEventFilter(this);
    auto* b = new QVBoxLayout(body_);
    b->setContentsMargins(0, 0, 0, 0);
    v->addWidget(body_, 1);
    watch();
}

// Closed by hand because members die in reverse order: captions_ and chips_ are declared after
// watch_ and would be gone while the subscription could still call rebuild().
MacOSTeamAnalyticsPanel::~MacOSTeamAnalyticsPanel() { watch_.close(); }

KvFilterChip* MacOSTeamAnalyticsPanel::dayChip(int days) const {
    for (std::size_t i = 0; i < dayOptions().size(); ++i)
        if (dayOptions()[i] == days) return chips_[i];
    return nullptr;
}

void MacOSTeamAnalyticsPanel::setDays(int days) {
    // Tapping the selected chip neither subscribes again nor rebuilds, so the shown view and its
    // scroll position stay.
    if (days == days_) return;
    days_ = days;
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->setSelected(dayOptions()[i] == days);
    watch();
}

void MacOSTeamAnalyticsPanel::watch() {
    // The new key first, so a key watched before stays alive across the switch only if shared.
    ProviderSubscription next = container_.listen(teamAnalyticsCompleteProvider(TeamAnalyticsKey{days_, teamId_}), [this](const auto&) { rebuild(); });
    watch_.close();
    watch_ = std::move(next);
    // Shows the new key's current state at once; the callback above serves later changes.
    rebuild();
}

QString MacOSTeamAnalyticsPanel::messageText() const { return message_ && (shown_ == Shown::error || shown_ == Shown::empty) ? message_->text() : QString(); }

QStringList MacOSTeamAnalyticsPanel::captions() const { return shown_ == Shown::content ? captions_ : QStringList(); }

// False as well when no content is shown, because rebuild() clears pair_.
bool MacOSTeamAnalyticsPanel::trendBesideIntensity() const { return pair_ && pair_->direction() == QBoxLayout::LeftToRight; }

void MacOSTeamAnalyticsPanel::rebuild() {
    const AsyncValue<TeamAnalyticsValue> state = container_.read(teamAnalyticsCompleteProvider(TeamAnalyticsKey{days_, teamId_}));
    // The old view lives until the event loop deletes it, so the pointers into it are cleared
    // right here and no accessor hands out a part of it.
    if (current_) current_->deleteLater();
    current_ = nullptr;
    message_ = nullptr;
    pair_ = nullptr;
    content_ = nullptr;
    kpis_ = nullptr;
    trend_ = nullptr;
    intensity_ = nullptr;
    players_ = nullptr;
    sessions_ = nullptr;
    positions_ = nullptr;
    captions_.clear();
    // Loading is tested first, so a state that is loading shows the spinner even if it also
    // carries an earlier value or error. A state with neither counts as loading too.
    if (state.isLoading() || (!state.hasError() && !state.hasValue())) {
        shown_ = Shown::loading;
        current_ = panelCentred(new KvSpinner(28, 2.5));
    } else if (state.hasError()) {
        shown_ = Shown::error;
        message_ = new KvLabel(QStringLiteral("Could not load analytics"), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), KvColor::inkMuted);
        message_->setObjectName(QStringLiteral("analyticsMessage"));
        current_ = panelCentred(message_);
    } else if (state.requireValue()->overview.rowCount == 0) {
        shown_ = Shown::empty;
        const auto [first, second] = emptyTexts(days_);
        message_ = KvLabel::wrapping(first + QLatin1Char('\n') + second, KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600, .height = 1.5}),
                                     KvColor::inkMuted);
        message_->setAlignment(Qt::AlignHCenter);
        message_->setObjectName(QStringLiteral("analyticsMessage"));
        current_ = panelCentred(message_);
    } else {
        shown_ = Shown::content;
        // Sets current_ itself, as the other branches do inline.
        showContent(*state.requireValue());
    }
    body_->layout()->addWidget(current_);
    current_->show();
    // A fresh pair_ starts stacked and no resize of body_ need follow, so its direction is settled
    // here.
    arrange();
}

void MacOSTeamAnalyticsPanel::showContent(const TeamAnalyticsComplete& a) {
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("analyticsContent"));
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(0, 0, 12, 16);
    v->setSpacing(24);
    kpis_ = new TeamKpiStrip(container_, a.overview);
    v->addWidget(panelSection(QStringLiteral("TEAM OVERVIEW"), kpis_, captions_));
    trend_ = new TeamTrendChart(container_, a.trend);
    intensity_ = new TeamIntensityDistribution(a.intensityCounts, a.sourceCounts);
    // A plain QBoxLayout, since its direction can be switched later without rebuilding the two
    // sections.
    pair_ = new QBoxLayout(QBoxLayout::TopToBottom);
    pair_->setSpacing(24);
    pair_->addWidget(panelSection(QStringLiteral("LOAD TREND"), trend_, captions_), 1, Qt::AlignTop);
    pair_->addWidget(panelSection(QStringLiteral("INTENSITY & SOURCE"), intensity_, captions_), 1, Qt::AlignTop);
    v->addLayout(pair_);
    // Lets the lambdas capture the navigator itself instead of this local name, so they stay valid
    // after the function returns; the navigator must outlive the panel.
    KvNavigator& navigation = navigation_;
    players_ = new TeamPlayerTable(container_, a.players);
    connect(players_, &TeamPlayerTable::playerTapped, this, [&navigation](const QString& id) { navigation.push(paths::playerDetails(id)); });
    v->addWidget(panelSection(QStringLiteral("PLAYERS"), players_, captions_));
    sessions_ = new TeamSessionComparison(container_, a.sessions);
    connect(sessions_, &TeamSessionComparison::sessionTapped, this, [&navigation](const QString& id) { navigation.push(paths::sessionDetails(id)); });
    v->addWidget(panelSection(QStringLiteral("SESSIONS"), sessions_, captions_));
    // Without positions the section and its caption are both left out, and positions() stays null.
    if (!a.positions.empty()) {
        positions_ = new TeamPositionalBreakdown(container_, a.positions);
        v->addWidget(panelSection(QStringLiteral("POSITIONS"), positions_, captions_));
    }
    v->addStretch(1);
    auto* scroll = new KvScrollArea(content_);
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    // The scroll area, not content_, is the outermost widget, which rebuild() adds to body_ and
    // later deletes.
    current_ = scroll;
}

void MacOSTeamAnalyticsPanel::arrange() {
    // Resizes also arrive while the spinner or a message is shown, when there is no pair to turn.
    if (!pair_ || !content_) return;
    pair_->setDirection(body_->width() >= kPanelSideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

bool MacOSTeamAnalyticsPanel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == body_ && e->type() == QEvent::Resize) arrange();
    // The resize is observed and not consumed here, so body_ can still lay out its child.
    return KvWidget::eventFilter(watched, e);
}

} // namespace kv
