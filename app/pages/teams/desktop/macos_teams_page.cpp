/*
 * Shows the teams under a toolbar, a counters row with the search field, and sport chips, with one
 * of four stacked views below: loading, error, empty or table. Every change ends in rebuild(),
 * which reads the three providers afresh, filters, sorts and picks the view. Chips, sort chip and
 * table headers don't touch the list themselves; they write to a provider, whose listener calls
 * rebuild(). Only the search text is kept in the page. Retry, create and delete run as spawned
 * coroutines.
 */
#include "app/pages/teams/desktop/macos_teams_page.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/desktop/components/macos_create_team_dialog.h"
#include "app/pages/teams/desktop/components/macos_teams_counters_row.h"
#include "app/pages/teams/desktop/components/macos_teams_sport_filter.h"
#include "app/pages/teams/desktop/components/macos_teams_table.h"
#include "app/pages/teams/desktop/components/macos_teams_toolbar.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// A missing value counts as empty text, so it sorts before every name or sport and matches no
// search.
QString teamsLower(const std::optional<QString>& text) { return text.value_or(QString()).toLower(); }

QCoro::Task<void> teamsReload(ProviderContainer* c) { co_await c->notifier(teamsProvider).reloadData(); }
QCoro::Task<void> teamsCreate(QPointer<QWidget> context) {
    // The page is held weakly, so if it is gone when the body runs, no dialog is opened on a dead
    // parent.
    if (!context) co_return;
    co_await MacOSCreateTeamDialog::show(context.data());
}

// Without a child the host still gets its layout; rebuild() relies on that when it adds the empty
// view later.
QWidget* teamsHost(QWidget* child, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    if (child) v->addWidget(child);
    return host;
}

} // namespace

std::vector<TeamModel> filterTeams(const std::vector<TeamModel>& teams, const QString& sportFilter, const QString& search) {
    std::vector<TeamModel> out;
    const QString filter = sportFilter.toLower();
    // The search is lowered but not trimmed, so a blank counts: "by " finds a sport stored as
    // "rugby " and not "rugby".
    const QString needle = search.toLower();
    for (const TeamModel& t : teams) {
        // Both sides are lowered, but the stored sport is not trimmed, so "rugby " fails the
        // filter "rugby". A team without a sport passes only under "all".
        if (filter != QLatin1String("all") && (!t.sport || t.sport->toLower() != filter)) continue;
        if (!needle.isEmpty()) {
            bool found = false;
            // One field that contains the text is enough. The description is not in this list and
            // so is not searched.
            for (const std::optional<QString>* f : {&t.name, &t.sport, &t.level, &t.age_group, &t.location})
                if (teamsLower(*f).contains(needle)) found = true;
            if (!found) continue;
        }
        out.push_back(t);
    }
    return out;
}

// Text keys sort upwards without regard to case; counts sort from high to low, with a missing
// count as 0. An unknown key leaves the order as it came. std::sort promises no order among equal
// teams.
std::vector<TeamModel> sortTeams(std::vector<TeamModel> teams, const QString& key) {
    auto by = [&](auto less) { std::sort(teams.begin(), teams.end(), less); };
    if (key == QLatin1String("name")) by([](const TeamModel& a, const TeamModel& b) { return teamsLower(a.name) < teamsLower(b.name); });
    else if (key == QLatin1String("sport"))
        by([](const TeamModel& a, const TeamModel& b) { return teamsLower(a.sport) < teamsLower(b.sport); });
    else if (key == QLatin1String("players"))
        by([](const TeamModel& a, const TeamModel& b) { return a.playerCount.value_or(0) > b.playerCount.value_or(0); });
    else if (key == QLatin1String("sessions"))
        by([](const TeamModel& a, const TeamModel& b) { return a.sessionCount.value_or(0) > b.sessionCount.value_or(0); });
    else if (key == QLatin1String("newest"))
        by([](const TeamModel& a, const TeamModel& b) {
            // Dated teams come before undated ones, and two undated teams count as equal.
            // Answering true both ways round for such a pair would break the strict ordering that
            // std::sort needs.
            if (!a.createdAt || !b.createdAt) return a.createdAt.has_value() && !b.createdAt.has_value();
            return b.createdAt->microsecondsSinceEpoch() < a.createdAt->microsecondsSinceEpoch();
        });
    return teams;
}

MacOSTeamsPage::MacOSTeamsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : CoachListPage(container, navigation, parent) {
    setObjectName(QStringLiteral("MacOSTeamsPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    toolbar_ = new MacOSTeamsToolbar(this);
    connect(toolbar_, &MacOSTeamsToolbar::newTeamRequested, this, [this] { openCreateTeam(); });
    connect(toolbar_, &MacOSTeamsToolbar::cardViewRequested, this, [this] { navigation_.push(paths::teamsList()); });
    v->addWidget(toolbar_);
    counters_ = new MacOSTeamsCountersRow(search_, this);
    connect(counters_, &MacOSTeamsCountersRow::searchChanged, this, [this](const QString& text) { setSearchText(text); });
    v->addWidget(counters_);
    // The handlers below that only write to providers capture this pointer and not the page.
    ProviderContainer* c = &container_;
    filter_ = new MacOSTeamsSportFilter(this);
    connect(filter_, &MacOSTeamsSportFilter::sportChosen, this, [c](const QString& sport) { c->notifier(teamSportFilterProvider).set(sport); });
    // Reads the key at the moment of the tap and stores its successor, so "name" becomes
    // "players". The chip's label changes only when the listener calls rebuild().
    connect(filter_, &MacOSTeamsSportFilter::sortChipTapped, this,
            [c] { c->notifier(teamSortOrderProvider).set(nextTeamSortKey(c->read(teamSortOrderProvider))); });
    v->addWidget(filter_);

    body_ = new QStackedWidget(this);
    loading_ = teamsHost(teamListLoadingView(), body_);
    error_ = teamsHost(teamListErrorView([c] { spawn(teamsReload(c), "MacOSTeamsPage.retry"); }), body_);
    emptyHost_ = teamsHost(nullptr, body_);
    // Made without a parent; adding it to the host's layout gives it one.
    table_ = new MacOSTeamsTable;
    connect(table_, &MacOSTeamsTable::activated, this, [this](const TeamModel& team) { openTeam(team); });
    connect(table_, &MacOSTeamsTable::menuRequested, this, [this](const TeamModel& team, QPoint at) { openContextMenu(team, at); });
    connect(table_, &MacOSTeamsTable::sortRequested, this, [c](const QString& key) { c->notifier(teamSortOrderProvider).set(key); });
    tableHost_ = teamsHost(table_, body_);
    for (QWidget* w : {loading_, error_, emptyHost_, tableHost_}) body_->addWidget(w);
    v->addWidget(body_, 1);

    // Takes a value of whatever type the provider has and ignores it, because rebuild() reads all
    // three providers itself.
    auto again = [this](const auto&) { rebuild(); };
    watches_.push_back(container_.listen(browseableTeamsProvider, again));
    watches_.push_back(container_.listen(teamSportFilterProvider, again));
    watches_.push_back(container_.listen(teamSortOrderProvider, again));
    // Shows the current state at once. It has to come last, as it uses every widget made above.
    rebuild();
}

MacOSTeamsPage::~MacOSTeamsPage() { closeWatchesAndMenu(); }

void MacOSTeamsPage::setSearchText(const QString& text) {
    // Also ends the round trip when setSearch() below reports the same text back through
    // searchChanged; for this, search_ must be set before that call.
    if (text == search_) return;
    search_ = text;
    counters_->setSearch(text);
    rebuild();
}

void MacOSTeamsPage::rebuild() {
    const AsyncValue<std::vector<TeamModel>>& state = container_.read(browseableTeamsProvider);
    const QString sportFilter = container_.read(teamSportFilterProvider);
    const QString sortKey = container_.read(teamSortOrderProvider);
    const std::vector<TeamModel>* all = state.valueOrNull();
    emptyTitle_.clear();
    // A reload counts as loading even while an older list is still held, so the counters and chips
    // are hidden together with the table.
    const bool showLists = all && !state.hasError() && !state.isLoading();
    counters_->setVisible(showLists);
    filter_->setVisible(showLists);
    // Tested first, so an error wins over a load in progress and over a list still held from
    // before.
    if (state.hasError()) {
        content_ = Content::error;
        shown_.clear();
        body_->setCurrentWidget(error_);
        return;
    }
    if (!all || state.isLoading()) {
        content_ = Content::loading;
        // Cleared so that shown_ does not go on listing teams while no table is visible.
        shown_.clear();
        body_->setCurrentWidget(loading_);
        return;
    }
    // Filters first, so that only the remaining teams are sorted. shown_ then feeds both the
    // counters and the table.
    shown_ = sortTeams(filterTeams(*all, sportFilter, search_), sortKey);
    counters_->setTeams(shown_);
    // The chips get the whole list, not shown_; otherwise choosing one sport would remove the
    // chips of all the others.
    filter_->setState(*all, sportFilter, sortKey);
    // Tab goes crumb, NEW TEAM, search, the chips, the sort chip, the table.
    QWidget* previous = counters_->search()->editor();
    // setTabOrder() links one pair at a time, so each chip is tied to the one before it. This runs
    // after setState(), which may have changed the chips, and has to be repeated on each rebuild.
    for (const QString& label : filter_->chipLabels()) {
        QWidget* chip = filter_->chip(label);
        setTabOrder(previous, chip);
        previous = chip;
    }
    setTabOrder(previous, filter_->sortChip());
    setTabOrder(filter_->sortChip(), table_->view());
    // Done for an empty list too, so the hidden table holds no rows from an earlier filter.
    table_->setTeams(shown_, sortKey);
    if (shown_.empty()) {
        content_ = Content::empty;
        emptyTitle_ = teamListEmptyTexts(sportFilter).first;
        // The text depends only on the filter, so the view is made anew only when that changes.
        // Typing in the search field keeps the same view and its button.
        if (!empty_ || emptyFilter_ != sportFilter) {
            // Deletion waits for the event loop, so a rebuild set off from within the old view's
            // own handlers does not destroy it while they still run.
            if (empty_) empty_->deleteLater();
            empty_ = teamListEmptyView(sportFilter, [this] { openCreateTeam(); }, emptyHost_);
            emptyHost_->layout()->addWidget(empty_);
            emptyFilter_ = sportFilter;
        }
        body_->setCurrentWidget(emptyHost_);
    } else {
        content_ = Content::table;
        body_->setCurrentWidget(tableHost_);
    }
}

void MacOSTeamsPage::openCreateTeam() { spawn(teamsCreate(QPointer<QWidget>(this)), "MacOSTeamsPage.createTeam"); }

void MacOSTeamsPage::openTeam(const TeamModel& team) {
    // A team without an id has no page to open, so the click is ignored.
    if (team.id) navigation_.push(paths::teamDetails(*team.id));
}

SessionRowMenu* MacOSTeamsPage::openContextMenu(const TeamModel& team, QPoint globalPosition) {
    // Closes the menu that is still open, so two rows never have one at the same time.
    if (menu_) menu_->close();
    std::vector<SessionRowMenu::Entry> entries{{QStringLiteral("view"), QStringLiteral("VIEW DETAILS"), DesktopIcons::eye()}};
    // A generic team can only be viewed; editing and deleting are offered for the others.
    if (!team.isGeneric()) {
        entries.push_back({QStringLiteral("edit"), QStringLiteral("EDIT TEAM"), DesktopIcons::edit()});
        entries.push_back({{}, {}, {}, false, true});
        entries.push_back({QStringLiteral("delete"), QStringLiteral("DELETE"), DesktopIcons::delete_(), true});
    }
    QPointer<MacOSTeamsPage> self(this);
    // Copied because the reference may point into the table's rows, which a rebuild can replace
    // while the menu is open. The page itself is held weakly and must also be visible for the
    // choice to run.
    const TeamModel chosen = team;
    auto* menu = new SessionRowMenu(std::move(entries), [self, chosen](const QString& value) {
        if (self && self->isVisible()) self->runMenuChoice(value, chosen);
    }, this);
    menu->setObjectName(QStringLiteral("teamRowMenu"));
    menu_ = menu;
    menu->popupAt(globalPosition);
    return menu;
}

void MacOSTeamsPage::runMenuChoice(const QString& value, const TeamModel& team) {
    if (!team.id) return;
    const QString id = *team.id;
    // EDIT TEAM opens the team's page, whose EDIT button edits it.
    if (value == QLatin1String("view") || value == QLatin1String("edit")) navigation_.push(paths::teamDetails(id));
    else if (value == QLatin1String("delete")) spawn(confirmDelete(id), "MacOSTeamsPage.confirmDelete");
}

// The id is taken by value, since the coroutine goes on after the caller's string has gone out of
// scope.
QCoro::Task<void> MacOSTeamsPage::confirmDelete(QString teamId) {
    QPointer<MacOSTeamsPage> self(this);
    ProviderContainer* c = &container_;
    KvConfirmQuestion question{.title = QStringLiteral("Delete Team?"),
                               .text = QStringLiteral("This action cannot be undone. Sessions and player assignments tied to this team will "
                                       "lose their team reference."),
                               .confirm = QStringLiteral("DELETE"),
                               .objectName = QStringLiteral("confirmDeleteTeam")};
    // Held in a local so that the object lives until the dialog has been answered, even if the
    // container lets go of it.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    const bool confirmed = co_await desktop->confirm(this, std::move(question));
    // The page may have been destroyed while the question was open, so it is checked before
    // anything else is touched. Any answer but yes ends here without a message.
    if (!self || !confirmed) co_return;
    std::exception_ptr failure;
    try {
        co_await c->notifier(teamsProvider).deleteTeam(teamId);
    } catch (...) {
        // Kept for later so that the page check below covers success and failure alike before a
        // snackbar is shown.
        failure = std::current_exception();
    }
    // The page can also go away during the deletion. That does not undo the deletion; it only
    // means there is no place left for a message.
    if (!self) co_return;
    if (!failure) StandardSnackbarVariants::success(self.data(), QStringLiteral("Team deleted"));
    else StandardSnackbar::show(self.data(), QStringLiteral("Failed to delete team: ") + friendlyMessage(failure), SnackbarType::error);
}

} // namespace kv
