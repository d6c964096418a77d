/*
 * Shows a coach's players with search, a team filter, sorting, a row menu and the add and remove
 * flows. Provider changes and search edits both end in rebuild, which reads the current state,
 * filters, sorts, fills the table and picks one of four stacked views: loading, error, empty or
 * table. Sort clicks do not reorder the table directly; they write the sort provider, and its
 * listener does the rest. Adding and removing run as coroutines that may outlive the page, so they
 * hold a guarded pointer and test it before using the page again after a wait.
 */
#include "app/pages/players/roster/macos_players_page.h"
#include "app/providers/display_preferences.h"
#include "app/config/metric_catalog.h"

#include "app/components/kv_back_link.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/components/kv_tile_button.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/player_performance.h"
#include "app/pages/players/roster/macos_players_table.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/desktop/components/macos_teams_sport_filter.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/providers/players/player_record.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/utils/plural_text.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"
#include "platform/router/router.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <set>

namespace kv {

namespace {

struct RosterSortKey {
    const char* key;
    const char* label;
};
// Array order is the order in which the sort chip steps, and the first entry supplies the fallback
// label. A key listed here also needs a branch in _applySorting, or its rows stay in their
// incoming order.
constexpr std::array<RosterSortKey, 4> kRosterSortKeys{{{"name", "NAME ↓"},
                                                        {"position", "POSITION ↓"},
                                                        {"last_session", "LAST SESSION ↓"},
                                                        {"age_group", "AGE ↓"}}};

QCoro::Task<std::optional<QString>> rosterDefaultAddPlayer(QPointer<QWidget> context, ProviderContainer* c, KvNavigator& navigation) {
    // Until the add-player dialog is wired: the add-player page of the coach's first team.
    if (!context) co_return std::nullopt;
    const std::vector<TeamModel>* teams = c->read(browseableTeamsProvider).valueOrNull();
    if (teams && !teams->empty() && teams->front().id) navigation.push(paths::teamAddPlayer(*teams->front().id));
    else StandardSnackbar::show(context.data(), QStringLiteral("Create a team first to add players."));
    // The result is empty on both paths: the navigation or message has already happened here, and
    // the caller would push a details page for an id.
    co_return std::nullopt;
}

// The function-local static is one opener for the whole process, empty until setAddPlayerOpener
// fills it, so a change reaches pages that are already open as well.
MacOSPlayersPage::AddPlayerOpener& rosterAddPlayerOpener() {
    static MacOSPlayersPage::AddPlayerOpener opener;
    return opener;
}

QCoro::Task<void> rosterAddPlayer(QPointer<MacOSPlayersPage> page, ProviderContainer* c, KvNavigator& navigation) {
    std::optional<QString> id;
    if (const auto& opener = rosterAddPlayerOpener()) id = co_await opener(QPointer<QWidget>(page.data()));
    else id = co_await rosterDefaultAddPlayer(QPointer<QWidget>(page.data()), c, navigation);
    // The page may have been destroyed or hidden during the wait, and pushing then would pull the
    // user away from wherever they went. The null test must come before isVisible.
    if (page && page->isVisible() && id && !id->isEmpty()) navigation.push(paths::playerDetails(*id));
}

QString rosterLower(const std::optional<QString>& text) { return text.value_or(QString()).toLower(); }

// Wraps a view in a widget without margins so that it can be one page of the stack. With a null
// child the layout still exists, which showEmpty relies on when it adds its view later.
QWidget* rosterHost(QWidget* child, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    if (child) v->addWidget(child);
    return host;
}

KvLabel* rosterMono(const QString& text, double size, KvColor color, QWidget* parent, int weight = 700) {
    auto* l = new KvLabel(text, KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 1.3}), color, parent);
    l->setReadableOn(KvColor::background);
    return l;
}

} // namespace

void MacOSPlayersPage::setAddPlayerOpener(AddPlayerOpener opener) { rosterAddPlayerOpener() = std::move(opener); }

// ---- rules ----------------------------------------------------------------------------------

std::vector<CoachPlayerListItem> MacOSPlayersPage::_applyFilters(const std::vector<CoachPlayerListItem>& rows, const QString& searchText,
                                                                 const QString& teamFilter) {
    // A row must pass both tests, team filter first and then search. Input order is kept, and an
    // empty search lets through each row that passed the team filter.
    std::vector<CoachPlayerListItem> out;
    out.reserve(rows.size());
    const bool allTeams = teamFilter == QLatin1String("all");
    const QString needle = searchText.toLower();
    QString teams;
    for (const CoachPlayerListItem& row : rows) {
        // none_of is true for an empty list, so a player without memberships is dropped as soon as
        // a specific team is chosen. The filter value may be a team's id or its name.
        if (!allTeams && std::none_of(row.memberships.begin(), row.memberships.end(), [&](const PlayerTeamMembershipSummary& m) {
                return m.teamId == teamFilter || m.teamName == teamFilter;
            }))
            continue;
        if (!needle.isEmpty()) {
            bool found = row.player.displayName().toLower().contains(needle) || rosterLower(row.player.position).contains(needle);
            if (!found && !row.memberships.empty()) {
                // Team names are joined with a space before matching, so a search can span two of
                // them: memberships "North" and "Blues" give "North Blues", which "north bl"
                // finds. The buffer is shared between rows and must be cleared first.
                teams.clear();
                for (const PlayerTeamMembershipSummary& m : row.memberships) {
                    if (!teams.isEmpty()) teams += QLatin1Char(' ');
                    teams += m.teamName;
                }
                found = teams.toLower().contains(needle);
            }
            if (!found) continue;
        }
        out.push_back(row);
    }
    return out;
}

std::vector<CoachPlayerListItem> MacOSPlayersPage::_applySorting(std::vector<CoachPlayerListItem> rows, const QString& key) {
    // Each row's key is worked out once; the sort then moves indices.
    std::vector<QString> texts;
    // Holds row numbers, not rows: for the keys B, A, C it starts as 0, 1, 2 and ends as 1, 0, 2.
    // Rows with equal keys may end up in either order, since std::sort is not stable.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto sortByText = [&](auto textOf) {
        texts.reserve(rows.size());
        for (const CoachPlayerListItem& r : rows) texts.push_back(textOf(r));
        // Strings compare by character code, so "Zoe" comes before "adam", and a missing value,
        // turned into an empty string, comes first.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return texts[a] < texts[b]; });
    };
    if (key == QLatin1String("name")) sortByText([](const CoachPlayerListItem& r) { return r.player.displayName(); });
    else if (key == QLatin1String("team"))
        sortByText([](const CoachPlayerListItem& r) { return r.memberships.empty() ? QString() : r.memberships.front().teamName; });
    else if (key == QLatin1String("position")) sortByText([](const CoachPlayerListItem& r) { return r.player.position.value_or(QString()); });
    else if (key == QLatin1String("age_group")) sortByText([](const CoachPlayerListItem& r) { return r.player.age_group.value_or(QString()); });
    else if (key == QLatin1String("last_session"))
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const auto& x = rows[a].lastSessionDate;
            const auto& y = rows[b].lastSessionDate;
            // Dated rows go before undated ones. Two undated rows must give false both ways,
            // because std::sort needs a strict ordering. The next line may read both dates only
            // because this one has ruled out a missing one.
            if (!x || !y) return x.has_value() && !y.has_value();
            return x->microsecondsSinceEpoch() > y->microsecondsSinceEpoch();
        });
    else return rows;
    std::vector<CoachPlayerListItem> out;
    out.reserve(rows.size());
    // Moving empties the source rows, so it has to wait until the sort, whose date comparison
    // reads them, is finished.
    for (size_t i : order) out.push_back(std::move(rows[i]));
    return out;
}

// The modulo wraps the end to the start: from "age_group" at index 3, (3 + 1) % 4 gives 0 and so
// "name". A key outside the table also leads to "name".
QString MacOSPlayersPage::_rotateSort(const QString& currentKey) {
    for (size_t i = 0; i < kRosterSortKeys.size(); ++i)
        if (currentKey == QLatin1String(kRosterSortKeys[i].key)) return QString::fromUtf8(kRosterSortKeys[(i + 1) % kRosterSortKeys.size()].key);
    return QStringLiteral("name");
}

// The labels contain an arrow that Latin-1 lacks, so they are decoded as UTF-8, while the plain
// ASCII keys can be compared as Latin-1.
QString MacOSPlayersPage::sortLabel(const QString& key) {
    for (const RosterSortKey& k : kRosterSortKeys)
        if (key == QLatin1String(k.key)) return QString::fromUtf8(k.label);
    return QString::fromUtf8(kRosterSortKeys.front().label);
}

// Takes the first letter of the first and last words and skips those between: "anna maria lee"
// becomes "AL", "anna" becomes "A", and a blank name becomes "?".
QString MacOSPlayersPage::_initials(const QString& name) {
    const QStringList parts = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.front().isEmpty()) return QStringLiteral("?");
    if (parts.size() == 1) return parts.front().left(1).toUpper();
    return (parts.front().left(1) + parts.back().left(1)).toUpper();
}

QString MacOSPlayersPage::_relativeLabel(const DateTime& date, const Clock& clock) {
    const DateTime now = clock.now().toLocal();
    const DateTime then = date.toLocal();
    // Counts calendar days in local time, not spans of 24 hours: from 23:50 to 00:10 the next day
    // is one day, so the label is YESTERDAY. A future date gives a negative count and reads TODAY.
    const qint64 d = QDate(then.year(), then.month(), then.day()).daysTo(QDate(now.year(), now.month(), now.day()));
    auto unit = [](qint64 n, const char* one, const char* many) {
        return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QString::fromUtf8(many);
    };
    if (d <= 0) return QStringLiteral("TODAY");
    if (d == 1) return QStringLiteral("YESTERDAY");
    if (d < 7) return QString::number(d) + QStringLiteral(" days ago");
    // Whole-number division rounds down: 13 days is "1 week ago" and 29 days is "4 weeks ago".
    if (d < 30) return unit(d / 7, "1 week ago", " weeks ago");
    // Years must be tested before the month line, which would otherwise take them too. 400 days
    // gives 400 / 365 = 1 year, while 364 days falls through to 364 / 30 = 12 months.
    if (d >= 365) return unit(d / 365, "1 year ago", " years ago");
    return unit(d / 30, "1 month ago", " months ago");
}

QString MacOSPlayersPage::totalDistanceText(const std::optional<double>& metres, DistanceUnit unit) {
    // A distance of zero is treated like a missing one, so both show a dash.
    if (!metres || *metres == 0) return QStringLiteral("—");
    const MetricColumnDef& distance = metricDef(QStringLiteral("total_distance_m"));
    return metricText(distance, *metres, {unit}, wholeMetres(distance));
}

QString MacOSPlayersPage::playerCountText(size_t count) {
    return countOf(count, QStringLiteral("PLAYER"));
}

// ---- page -----------------------------------------------------------------------------------

MacOSPlayersPage::MacOSPlayersPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : CoachListPage(container, navigation, parent) {
    setObjectName(QStringLiteral("MacOSPlayersPage"));
    setFocusPolicy(Qt::StrongFocus);
    ProviderContainer* c = &container_;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // Toolbar.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("MacOSPlayersToolbar"));
    auto* tb = new QHBoxLayout(toolbar);
    tb->setContentsMargins(20, 14, 20, 6);
    tb->addWidget(KvBackLink::dashboard(toolbar));
    tb->addStretch(1);
    add_ = teamPrimaryButton(QStringLiteral("ADD PLAYER"), DesktopIcons::add(), toolbar);
    connect(add_, &KvButtonBase::tapped, this, [this] { openAddPlayer(); });
    tb->addWidget(add_);
    v->addWidget(toolbar);

    // Counters and search.
    counters_ = new QWidget(this);
    counters_->setObjectName(QStringLiteral("MacOSPlayersCountersRow"));
    auto* cr = new QHBoxLayout(counters_);
    cr->setContentsMargins(20, 12, 20, 4);
    cr->setSpacing(16);
    auto* stat = new QVBoxLayout;
    stat->setSpacing(2);
    stat->addWidget(rosterMono(QStringLiteral("SQUAD"), 10, KvColor::inkSubtle, counters_));
    count_ = new KvLabel(playerCountText(0), KvTheme::sansStyle({.fontSize = 28, .fontWeight = 700,
                                                                  .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}),
                         KvColor::ink, counters_);
    count_->setObjectName(QStringLiteral("playersCount"));
    stat->addWidget(count_);
    cr->addLayout(stat, 1);
    search_w_ = new KvSearchInput(search_, QStringLiteral("NAME, POSITION, TEAM…"), 240, KvSearchVariant::compact, counters_);
    search_w_->setObjectName(QStringLiteral("playersSearch"));
    connect(search_w_, &KvSearchInput::changed, this, [this](const QString& text) { setSearchText(text); });
    cr->addWidget(search_w_, 0, Qt::AlignBottom);
    v->addWidget(counters_);

    // Sort row.
    auto* sortRow = new QWidget(this);
    sortRow->setObjectName(QStringLiteral("MacOSPlayersSortRow"));
    auto* sr = new QHBoxLayout(sortRow);
    sr->setContentsMargins(20, 4, 20, 8);
    sr->setSpacing(8);
    sr->addStretch(1);
    sort_ = teamsSortChip(sortLabel(QStringLiteral("name")), sortRow);
    sort_->setObjectName(QStringLiteral("playersSort"));
    // Only the provider is written here; its listener calls rebuild, which updates the chip label
    // and the table together.
    connect(sort_, &KvButtonBase::tapped, this, [c] { c->notifier(playerSortOrderProvider).set(_rotateSort(c->read(playerSortOrderProvider))); });
    sr->addWidget(sort_);
    v->addWidget(sortRow);

    // Content.
    body_ = new QStackedWidget(this);
    loading_ = rosterHost(teamLoadingView(QStringLiteral("playersLoading"), QStringLiteral("LOADING PLAYERS…")), body_);
    auto* retry = teamPrimaryButton(QStringLiteral("RETRY"), KvIcon::material(MaterialIcons::refresh));
    connect(retry, &KvButtonBase::tapped, this, [c] { reloadPlayerRoster(*c); });
    error_ = rosterHost(teamMessageView(QStringLiteral("playersError"), KvIcon::material(MaterialIcons::error), true,
                                        QStringLiteral("UNABLE TO LOAD PLAYERS"), QStringLiteral("Please try again"), retry),
                        body_);
    emptyHost_ = rosterHost(nullptr, body_);
    table_ = new MacOSPlayersTable;
    connect(table_, &MacOSPlayersTable::activated, this, [this](const CoachPlayerListItem& item) { openPlayer(item); });
    connect(table_, &MacOSPlayersTable::menuRequested, this, [this](const CoachPlayerListItem& item, QPoint at) { openContextMenu(item, at); });
    connect(table_, &MacOSPlayersTable::sortRequested, this, [c](const QString& key) { c->notifier(playerSortOrderProvider).set(key); });
    tableHost_ = rosterHost(table_, body_);
    for (QWidget* w : {loading_, error_, emptyHost_, tableHost_}) body_->addWidget(w);
    v->addWidget(body_, 1);

    // Status bar.
    auto* statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("playersStatusBar"));
    auto* sb = new QHBoxLayout(statusBar);
    sb->setContentsMargins(20, 6, 20, 8);
    status_ = rosterMono(playerCountText(0), 10, KvColor::inkMuted, statusBar, 600);
    status_->setObjectName(QStringLiteral("playersStatus"));
    sb->addWidget(status_);
    sb->addStretch(1);
    v->addWidget(statusBar);

    // Qt needs both widgets of a pair to be in the same window, so the tab order is set after the
    // table has been placed under the page.
    setTabOrder(add_, search_w_->editor());
    setTabOrder(search_w_->editor(), sort_);
    setTabOrder(sort_, table_->view());

    // One callback serves all four sources: rebuild reads every value afresh, so the changed value
    // passed in is ignored.
    auto again = [this](const auto&) { rebuild(); };
    watches_.push_back(container_.listen(browseablePlayersProvider, again));
    watches_.push_back(container_.listen(playerTeamFilterProvider, again));
    watches_.push_back(container_.listen(playerSortOrderProvider, again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    rebuild();
}

// The listeners capture this page and call rebuild, so they must not remain active once its
// members are gone.
MacOSPlayersPage::~MacOSPlayersPage() { closeWatchesAndMenu(); }

QString MacOSPlayersPage::countText() const { return count_->text(); }
QString MacOSPlayersPage::statusText() const { return status_->text(); }
QString MacOSPlayersPage::sortText() const { return sort_->title(); }

void MacOSPlayersPage::setSearchText(const QString& text) {
    // This test ends the loop between page and field. search_ is stored before setValue is called,
    // so if the field reports the same text back, the second call returns here.
    if (text == search_) return;
    search_ = text;
    search_w_->setValue(text);
    rebuild();
}

void MacOSPlayersPage::rebuild() {
    const AsyncValue<std::vector<CoachPlayerListItem>>& state = container_.read(browseablePlayersProvider);
    const QString teamFilter = container_.read(playerTeamFilterProvider);
    const QString sortKey = container_.read(playerSortOrderProvider);
    const std::vector<CoachPlayerListItem>* all = state.valueOrNull();
    // The last known list stays while a new one loads.
    total_ = all ? size_t(squadPlayerCount(*all)) : 0;
    // Both counters show the squad total before search and team filter, so typing does not change
    // them. Without a list they show the count for zero.
    count_->setText(playerCountText(total_));
    status_->setText(playerCountText(total_));
    setTeamsSortChipLabel(sort_, sortLabel(sortKey));
    emptyTitle_.clear();
    counters_->setVisible(all != nullptr);
    // An error view appears only when there is no list at all, so a failed reload that still has
    // earlier players leaves them on screen.
    if (!all && state.hasError()) {
        content_ = Content::error;
        // Keeps shown_ in step with what the user sees. The table widget is merely hidden and
        // holds its old rows until the next setPlayers.
        shown_.clear();
        body_->setCurrentWidget(error_);
        return;
    }
    if (!all) {
        content_ = Content::loading;
        shown_.clear();
        body_->setCurrentWidget(loading_);
        return;
    }
    shown_ = _applySorting(_applyFilters(*all, search_, teamFilter), sortKey);
    // Runs before the empty test, so the table also drops its old rows when nothing matches.
    table_->setPlayers(shown_, sortKey, container_.read(distanceUnitProvider));
    if (shown_.empty()) {
        showEmpty(teamFilter);
        return;
    }
    content_ = Content::table;
    body_->setCurrentWidget(tableHost_);
}

void MacOSPlayersPage::showEmpty(const QString& teamFilter) {
    content_ = Content::empty;
    QString line;
    KvButton* button = nullptr;
    // Search text takes priority over the team filter when the message is chosen: with both set
    // and no match, the title is NO MATCHING PLAYERS. The GO TO TEAMS button appears only when
    // neither narrows the list.
    if (!search_.isEmpty()) {
        emptyTitle_ = QStringLiteral("NO MATCHING PLAYERS");
        line = QStringLiteral("Try adjusting your search or filters.");
    } else if (teamFilter == QLatin1String("all")) {
        emptyTitle_ = QStringLiteral("NO PLAYERS");
        line = QStringLiteral("Add players to your teams to track their performance.");
        button = teamPrimaryButton(QStringLiteral("GO TO TEAMS"), DesktopIcons::people());
        connect(button, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::teams()); });
    } else {
        emptyTitle_ = QStringLiteral("NO PLAYERS IN TEAM");
        line = QStringLiteral("This team has no players yet.");
    }
    // Each title goes with one fixed text and button, so an equal title means the existing view
    // can be kept. Without this test, each rebuild with no rows would replace the view by an
    // identical one.
    if (!empty_ || empty_->property("title").toString() != emptyTitle_) {
        if (empty_) empty_->deleteLater();
        empty_ = teamMessageView(QStringLiteral("playersEmpty"), KvIcon::material(MaterialIcons::groups), false, emptyTitle_, line, button,
                                 emptyHost_);
        empty_->setProperty("title", emptyTitle_);
        emptyHost_->layout()->addWidget(empty_);
    } else if (button) {
        // The kept view already has its own button. This new one was given no parent and is not
        // placed anywhere, so it has to be disposed of here.
        button->deleteLater();
    }
    body_->setCurrentWidget(emptyHost_);
}

void MacOSPlayersPage::openAddPlayer() {
    spawn(rosterAddPlayer(QPointer<MacOSPlayersPage>(this), &container_, navigation_), "MacOSPlayersPage.addPlayer");
}

void MacOSPlayersPage::openPlayer(const CoachPlayerListItem& item) {
    if (!item.player.id) return;
    ExtraMap extra;
    extra[QStringLiteral("player")] = item.player;
    extra[QStringLiteral("memberships")] = item.memberships;
    // The performance and date keys are present only when there is a value, so the receiver has to
    // check for them before reading.
    if (item.performance) extra[QStringLiteral("performance")] = *item.performance;
    if (item.lastSessionDate) extra[QStringLiteral("lastSessionDate")] = *item.lastSessionDate;
    navigation_.pushWith(paths::playerDetails(*item.player.id), std::move(extra));
}

SessionRowMenu* MacOSPlayersPage::openContextMenu(const CoachPlayerListItem& item, QPoint globalPosition) {
    if (menu_) menu_->close();
    std::vector<SessionRowMenu::Entry> entries{{QStringLiteral("view"), QStringLiteral("VIEW DETAILS"), DesktopIcons::eye()},
                                               {QStringLiteral("edit"), QStringLiteral("EDIT PLAYER"), DesktopIcons::edit()}};
    if (!item.memberships.empty()) {
        entries.push_back({{}, {}, {}, false, true});
        // One membership gives "VIEW TEAM" and three give "VIEW TEAMS (3)"; a player without
        // memberships gets no such entry.
        const QString label = item.memberships.size() == 1 ? QStringLiteral("VIEW TEAM")
                                                           : QStringLiteral("VIEW TEAMS (%1)").arg(item.memberships.size());
        entries.push_back({QStringLiteral("view_team"), label, DesktopIcons::people()});
    }
    entries.push_back({{}, {}, {}, false, true});
    entries.push_back({QStringLiteral("remove"), QStringLiteral("REMOVE"), DesktopIcons::delete_(), true});
    QPointer<MacOSPlayersPage> self(this);
    // The callback runs after this call has returned, when the row behind item may have been
    // replaced by a rebuild, so it owns a copy.
    const CoachPlayerListItem chosen = item;
    auto* menu = new SessionRowMenu(std::move(entries), [self, chosen](const QString& value) {
        if (self && self->isVisible()) self->runMenuChoice(value, chosen);
    }, this);
    menu->setObjectName(QStringLiteral("playerRowMenu"));
    menu_ = menu;
    menu->popupAt(globalPosition);
    return menu;
}

void MacOSPlayersPage::runMenuChoice(const QString& value, const CoachPlayerListItem& item) {
    if (value == QLatin1String("view")) openPlayer(item);
    else if (value == QLatin1String("edit")) {
        if (item.player.id) navigation_.pushWith(paths::editPlayer(), ExtraMap{{QStringLiteral("player"), item.player}});
    } else if (value == QLatin1String("view_team")) {
        if (!item.memberships.empty()) navigation_.push(paths::teamDetails(item.memberships.front().teamId));
    } else if (value == QLatin1String("remove")) {
        spawn(confirmRemovePlayer(item), "MacOSPlayersPage.confirmRemove");
    }
}

// The item is taken by value because the coroutine pauses while the question is open, and a
// reference to the caller's object could be dead by then.
QCoro::Task<void> MacOSPlayersPage::confirmRemovePlayer(CoachPlayerListItem item) {
    QPointer<MacOSPlayersPage> self(this);
    KvConfirmQuestion question{.title = QStringLiteral("REMOVE PLAYER?"),
                               .text = QStringLiteral("Remove ") + item.player.displayName() +
                                       QStringLiteral(" from your teams?\n\nTheir sessions and history are kept, and you can add them back."),
                               .confirm = QStringLiteral("REMOVE"),
                               .objectName = QStringLiteral("confirmRemovePlayer")};
    // The local shared pointer keeps the desktop object alive until the answer arrives.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    const bool confirmed = co_await desktop->confirm(this, std::move(question));
    if (!self || !confirmed) co_return;
    co_await self->removeFromTeams(std::move(item));
}

QCoro::Task<void> MacOSPlayersPage::removeFromTeams(CoachPlayerListItem item) {
    QPointer<MacOSPlayersPage> self(this);
    // The exception is stored rather than reported in the handler, so that success and failure
    // both pass the same page check before a message is shown.
    std::exception_ptr failure;
    try {
        co_await removePlayerMemberships(&container_, item.memberships);
    } catch (...) {
        failure = std::current_exception();
    }
    // The removal has already succeeded or failed at this point; leaving the page suppresses only
    // the message, not the removal.
    if (!self || !self->isVisible()) co_return;
    if (failure) StandardSnackbarVariants::error(self.data(), QStringLiteral("Could not remove player: ") + friendlyMessage(failure));
    else StandardSnackbar::show(self.data(), item.player.displayName() + QStringLiteral(" removed from your teams"), SnackbarType::success);
}

} // namespace kv
