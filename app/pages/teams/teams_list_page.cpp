/*
 * Shows the teams of browseableTeamsProvider as one of four stacked views: a skeleton, an error,
 * an empty message or the cards. A listener on that provider calls rebuild(), which copies the
 * teams into teams_ and picks the view. The list itself carries only team ids, which the card
 * builder and teamsOf() look up in teams_, so the copy is taken before the list gets its items. A
 * resize goes through rebuild() as well, but only when the column count changes. Deletions run as
 * coroutines that ask first and then call the teams notifier, guarding against the page closing at
 * each wait.
 */
#include "app/pages/teams/teams_list_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/recent_searches.h"
#include "app/components/search_icon_button.h"
#include "app/components/selectable_list.h"
#include "app/components/team_card.h"
#include "app/components/team_list_skeleton.h"
#include "app/config/route_paths.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/providers/teams/selected_team_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// Both calls take the container and not the page, so they touch none of the page's members if it
// closes while they wait.
QCoro::Task<void> teamsListReload(ProviderContainer* c) { co_await c->notifier(teamsProvider).reloadData(); }
QCoro::Task<void> teamsListRefresh(ProviderContainer* c) { co_await c->notifier(teamsProvider).refresh(); }

// An icon of the centred views, without a box.
class TeamsListIcon : public KvWidget {
public:
    TeamsListIcon(KvIcon icon, KvColor color, QWidget* parent) : KvWidget(parent), icon_(icon), color_(color) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintKvIcon(p, QRectF(rect()), icon_, 48, tokens().color(color_));
    }

private:
    KvIcon icon_;
    KvColor color_;
};

QWidget* teamsListMessage(const QString& name, KvIcon icon, KvColor iconColor, const QString& title, const QString& line,
                          KvButton* button, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* v = new QVBoxLayout(w);
    v->setSpacing(12);
    v->addStretch(1);
    v->addWidget(new TeamsListIcon(icon, iconColor, w), 0, Qt::AlignHCenter);
    // Two labels from one loop: the title in 18 semi-bold ink, then the line in 14 muted ink.
    for (const auto& [text, style, color] : {std::tuple{title, KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink},
                                             std::tuple{line, KvTheme::sansStyle({.fontSize = 14}), KvColor::inkMuted}}) {
        auto* l = new KvLabel(text, style, color, w);
        l->setAlignment(Qt::AlignCenter);
        l->setReadableOn(KvColor::background);
        v->addWidget(l);
    }
    v->addSpacing(8);
    // The caller makes the button without a parent; from here on the message owns it.
    button->setParent(w);
    v->addWidget(button, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return w;
}

// The dialog of the compact list's deletions: Cancel and a red Delete; true when confirmed.
QCoro::Task<bool> teamsListConfirm(QPointer<QWidget> context, QString title, QString question) {
    // The page may already be gone, and then the answer is no before any widget is made.
    if (!context) co_return false;
    auto* text = KvLabel::wrapping(question, KvTheme::sansStyle({.fontSize = 14, .height = 1.5}), KvColor::inkMuted);
    text->setObjectName(QStringLiteral("teamsListQuestion"));
    text->setReadableOn(KvColor::surface);
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Delete"), .destructive = true};
    options.secondary = KvDialogAction{.label = QStringLiteral("Cancel")};
    auto* dialog = new KvDialog(title, KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("teamsListDeleteDialog"));
    dialog->answerWithButtons();
    const std::optional<bool> confirmed = co_await dialog->show<bool>(context.data());
    // A dialog closed without an answer gives no value, which counts as a no; only an explicit
    // true lets a deletion start.
    co_return confirmed.value_or(false);
}

// One deletion awaited: true when it succeeded.
QCoro::Task<bool> teamsListDelete(ProviderContainer* c, std::weak_ptr<bool> alive, QString teamId) {
    // A failure ends as false instead of an exception, so a batch can go on to its other teams and
    // name the ones that failed.
    try {
        // Tested before c is used: the container may have been destroyed while the dialog was
        // open, and the raw pointer alone would not tell.
        if (alive.expired()) co_return false;
        co_await c->notifier(teamsProvider).deleteTeam(teamId);
        co_return true;
    } catch (const std::exception& e) {
        qCDebug(kvApp).noquote() << "Team deletion failed:" << e.what();
    }
    co_return false;
}

QString teamsListName(const TeamModel& t) { return t.name.value_or(QString()); }

// A card framed in the accent colour while it is selected for a batch action.
class TeamsListCell : public KvWidget {
public:
    TeamsListCell(TeamCard* card, bool selected, QWidget* parent = nullptr) : KvWidget(parent), selected_(selected) {
        auto* v = new QVBoxLayout(this);
        // Leaves a 3 pixel rim round the card, so that the 2 pixel frame painted below is not
        // hidden by it. The rim is there unselected too, so selecting does not move the card.
        v->setContentsMargins(3, 3, 3, 3);
        v->addWidget(card);
        setProperty("selected", selected);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!selected_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        KvPaint::box(p, QRectF(rect()), 12, Qt::transparent, tokens().accent, 2);
    }

private:
    bool selected_;
};

} // namespace

std::optional<int> TeamsListPage::columnsFor(ScreenType type) {
    switch (type) {
    case ScreenType::desktop: return 6;
    case ScreenType::tablet: return 4;
    default: return std::nullopt;
    }
}

std::optional<int> TeamsListPage::fittingColumns(std::optional<int> wanted, int width, int pad) {
    if (!wanted) return std::nullopt;
    // n cards need n * 200 + (n - 1) * 16 pixels between the paddings. Adding one more gap to the
    // width turns that into n * 216, hence the + 16 on both sides of the division. At 1024 wide
    // with a padding of 32 this is (1024 - 64 + 16) / 216 = 976 / 216, so 4 cards.
    const int fit = (width - 2 * pad + 16) / (kMinCardWidth + 16);
    // A very narrow page divides to 0 and still gets one column. The clamp needs wanted to be at
    // least 1, which the 6 and 4 of columnsFor() meet.
    return std::clamp(fit, 1, *wanted);
}

std::optional<int> TeamsListPage::shownColumns() const {
    // The padding is chosen from the wanted count, not the fitted one, and by the same rule as in
    // buildCards(). The two must stay alike, or the count is worked out for a width the grid does
    // not have.
    const std::optional<int> wanted = columnsFor(ResponsiveHelper::getScreenType(this));
    const int pad = int(AppSpacing::responsive(this, wanted == 6 ? AppSpacingSize::xl : AppSpacingSize::md));
    return fittingColumns(wanted, width(), pad);
}

QString TeamsListPage::swipeQuestion(const TeamModel& team) {
    const QString who = team.name ? QLatin1Char('"') + *team.name + QLatin1Char('"') : QStringLiteral("This team");
    return QStringLiteral("Are you sure you want to delete ") + who + QStringLiteral("? This action cannot be undone.");
}

QString TeamsListPage::batchQuestion(int count) {
    return QStringLiteral("Are you sure you want to delete ") + QString::number(count) + QStringLiteral(" team(s)? This action cannot be undone.");
}

TeamsListPage::TeamsListPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), recent_(new RecentSearches(this)) {
    setObjectName(QStringLiteral("TeamsListPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    ProviderContainer* c = &container_;
    // The global search looks through the teams loaded here.
    auto* search = searchIconButton([c](QString query) {
        // Read when a search is made, not when the page is built, so it sees the teams of that
        // moment. Without loaded teams the search runs over an empty list.
        const std::vector<TeamModel>* teams = c->read(browseableTeamsProvider).valueOrNull();
        return SearchResultsSheet::overLoaded({}, {}, teams ? *teams : std::vector<TeamModel>{})(std::move(query));
    }, recent_, [this](const QString& location) { navigation_.push(location); });
    auto* reload = new KvIconButton(DesktopIcons::refresh(), QStringLiteral("Refresh"));
    reload->setObjectName(QStringLiteral("teamsListRefresh"));
    connect(reload, &KvButtonBase::tapped, this, [this] { refresh(); });
    auto* add = new KvIconButton(DesktopIcons::add(), QStringLiteral("Create Team"));
    add->setObjectName(QStringLiteral("teamsListCreate"));
    connect(add, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::teamSetup()); });
    QWidget* back = teamPageBackButton([this] { navigation_.backOr(paths::teams()); }, this);
    AdaptiveAppBar::Options bar;
    bar.leading = back;
    bar.title = new KvLabel(QStringLiteral("All Teams"), KvTheme::sansStyle({.fontSize = 18, .fontWeight = 600}), KvColor::ink);
    bar.actions = {search, reload, add};
    bar_ = new AdaptiveAppBar(bar, this);
    v->addWidget(bar_);

    body_ = new QStackedWidget(this);
    loading_ = new TeamListSkeleton(4, body_);
    auto* retry = KvButton::primary(QStringLiteral("Retry"), DesktopIcons::refresh());
    connect(retry, &KvButtonBase::tapped, this, [c] { spawn(teamsListReload(c), "TeamsListPage.retry"); });
    error_ = teamsListMessage(QStringLiteral("teamsListError"), KvIcon::material(MaterialIcons::error), KvColor::red,
                              QStringLiteral("Unable to load teams"), QStringLiteral("Please check your connection and try again"), retry,
                              body_);
    auto* create = KvButton::primary(QStringLiteral("Create Team"), DesktopIcons::add());
    connect(create, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::teamSetup()); });
    empty_ = teamsListMessage(QStringLiteral("teamsListEmpty"), KvIcon::material(MaterialIcons::groups), KvColor::inkSubtle,
                              QStringLiteral("No teams yet"), QStringLiteral("Create a team to get started"), create, body_);
    cardsHost_ = new QWidget(body_);
    auto* hostLayout = new QVBoxLayout(cardsHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The first widget added is the one a stacked widget shows, which agrees with content_
    // starting as loading.
    for (QWidget* w : {loading_, error_, empty_, cardsHost_}) body_->addWidget(w);
    v->addWidget(body_, 1);

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is on the page or inside it, which is why showEvent() takes
    // the focus.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { refresh(); });

    watches_.push_back(container_.listen(browseableTeamsProvider, [this](const auto&) { rebuild(); }));
    // Keeps the selected team while this page may set it.
    watches_.push_back(container_.listen(selectedTeamProvider, [](const auto&) {}));
    // Called directly, so that teams loaded before the page opened are shown without waiting for a
    // change.
    rebuild();
}

TeamsListPage::~TeamsListPage() {
    // The listener holds a bare pointer to the page, so the subscriptions end before the members
    // it uses are destroyed.
    for (auto& w : watches_) w.close();
}

void TeamsListPage::rebuild() {
    const AsyncValue<std::vector<TeamModel>>& state = container_.read(browseableTeamsProvider);
    // Checked before the value: an error is shown even if the state still holds teams. teams_ and
    // the built list are left as they were, behind the error view.
    if (state.hasError()) {
        qCDebug(kvApp).noquote() << "Teams failed to load:" << state.errorText();
        content_ = Content::error;
        body_->setCurrentWidget(error_);
        return;
    }
    const std::vector<TeamModel>* teams = state.valueOrNull();
    // A state that is loading shows the skeleton even when it has teams, so cards stay up during a
    // refresh only as long as the provider does not report loading.
    if (!teams || state.isLoading()) {
        content_ = Content::loading;
        body_->setCurrentWidget(loading_);
        return;
    }
    teams_ = *teams;
    if (teams_.empty()) {
        content_ = Content::empty;
        body_->setCurrentWidget(empty_);
        return;
    }
    content_ = Content::cards;
    // A list with the right column count is kept and just given the new items. Another count needs
    // a new list, because the columns go in with its options.
    if (!list_ || shownColumns() != columns_) buildCards();
    std::vector<SelectableList::Item> items;
    // Both parts of an item are the team's id, so whatever the list hands back, to the builder or
    // to the batch action, can be looked up in teams_.
    for (const TeamModel& t : teams_) items.push_back({t.id.value_or(QString()), t.id.value_or(QString())});
    list_->setItems(std::move(items));
    body_->setCurrentWidget(cardsHost_);
}

void TeamsListPage::buildCards() {
    const std::optional<int> wanted = columnsFor(ResponsiveHelper::getScreenType(this));
    columns_ = shownColumns();
    if (list_) {
        // deleteLater() frees the old list only back in the event loop; hiding it keeps it from
        // showing beside the new one until then.
        list_->hide();
        list_->deleteLater();
    }
    SelectableList::Options options;
    options.columns = columns_;
    const int pad = int(AppSpacing::responsive(this, wanted == 6 ? AppSpacingSize::xl : AppSpacingSize::md));
    options.padding = QMargins(pad, pad, pad, pad);
    // The ids are turned into teams at the moment of the action, and the coroutine owns that copy,
    // so a reload while the dialog is open does not change what was asked about.
    options.batchActions = {BatchAction{DesktopIcons::delete_(), QStringLiteral("Delete"), [this](const QVariantList& selected) {
        spawn(confirmBatchDelete(teamsOf(selected)), "TeamsListPage.batchDelete");
    }}};
    auto builder = [this](const QVariant& value, bool selected, std::function<void()> toggle) -> QWidget* {
        const QString id = value.toString();
        // Stays blank when no team has the id. Such a card has no id of its own, so tapping or
        // swiping it does nothing.
        TeamModel team;
        for (const TeamModel& t : teams_)
            if (t.id.value_or(QString()) == id) team = t;
        auto* card = new TeamCard(team);
        // The team is captured by value, since teams_ may be replaced while the card is still on
        // screen. selected is the state the card was built with.
        connect(card, &TeamCard::tapped, this, [this, team, selected, toggle] { tapTeam(team, selected, toggle); });
        connect(card, &TeamCard::swipeDeleteRequested, this, [this, team] { spawn(confirmSwipeDelete(team), "TeamsListPage.swipeDelete"); });
        return new TeamsListCell(card, selected);
    };
    list_ = new SelectableList({}, builder, options);
    list_->setObjectName(QStringLiteral("teamsSelectableList"));
    // Pull to refresh on the list's own scroll area, placed where that area was.
    auto* scroll = list_->findChild<KvScrollArea*>();
    // The scroll area leaves the list's layout first, since the indicator takes it over and then
    // fills its place there.
    list_->layout()->removeWidget(scroll);
    refresh_ = new AdaptiveRefreshIndicator([c = &container_]() { return teamsListRefresh(c); }, scroll);
    // The cast relies on SelectableList laying itself out with a QVBoxLayout; another kind of
    // layout there would break this line.
    static_cast<QVBoxLayout*>(list_->layout())->addWidget(refresh_, 1);
    cardsHost_->layout()->addWidget(list_);
}

std::vector<TeamModel> TeamsListPage::teamsOf(const QVariantList& ids) const {
    std::vector<TeamModel> out;
    // Keeps the order of the ids. An id whose team has left teams_ since it was selected is
    // dropped, so the question counts only teams still listed.
    for (const QVariant& id : ids)
        for (const TeamModel& t : teams_)
            if (t.id.value_or(QString()) == id.toString()) out.push_back(t);
    return out;
}

void TeamsListPage::tapTeam(const TeamModel& team, bool selected, const std::function<void()>& toggle) {
    if (selected) {
        if (toggle) toggle();
        return;
    }
    if (!team.id) return;
    // Recorded before the navigation, so the choice is in place when the team's page opens.
    container_.notifier(selectedTeamProvider).set(*team.id);
    // The list closes and the team's page opens in its place.
    navigation_.replace(paths::teamDetails(*team.id));
}

QCoro::Task<void> TeamsListPage::confirmSwipeDelete(TeamModel team) {
    if (!team.id) co_return;
    // Everything needed after the wait is taken before it: once the dialog has been awaited the
    // page may be gone, and container_ could no longer be reached through it.
    QPointer<TeamsListPage> self(this);
    ProviderContainer* c = &container_;
    const std::weak_ptr<bool> alive = c->aliveToken();
    const bool confirmed = co_await teamsListConfirm(QPointer<QWidget>(this), QStringLiteral("Delete Team"), swipeQuestion(team));
    if (!self || !confirmed) co_return;
    const bool deleted = co_await teamsListDelete(c, alive, *team.id);
    // A page closed by now loses only the message; the confirmed deletion has already run.
    if (!self) co_return;
    if (deleted) StandardSnackbarVariants::success(self.data(), QStringLiteral("Team deleted"));
    else StandardSnackbarVariants::error(self.data(), QStringLiteral("Delete failed"));
}

QCoro::Task<void> TeamsListPage::confirmBatchDelete(std::vector<TeamModel> teams) {
    QPointer<TeamsListPage> self(this);
    ProviderContainer* c = &container_;
    const std::weak_ptr<bool> alive = c->aliveToken();
    const bool confirmed =
        co_await teamsListConfirm(QPointer<QWidget>(this), QStringLiteral("Delete Teams"), batchQuestion(int(teams.size())));
    if (!self || !confirmed) co_return;
    // Side by side: every deletion starts before the first is awaited.
    std::vector<TeamModel> started;
    std::vector<QCoro::Task<bool>> running;
    for (const TeamModel& t : teams) {
        // A team without an id cannot be deleted and is passed over. started therefore grows in
        // step with running, and one index fits both.
        if (!t.id) continue;
        started.push_back(t);
        running.push_back(teamsListDelete(c, alive, *t.id));
    }
    int deleted = 0;
    QStringList failed;
    // Each result is matched with its name by position. With three teams of which "Ants" cannot be
    // deleted, deleted ends at 2 and the message reads: 2 team(s) deleted; not deleted: "Ants".
    for (size_t i = 0; i < running.size(); ++i) {
        if (co_await std::move(running[i])) ++deleted;
        else failed << QLatin1Char('"') + teamsListName(started[i]) + QLatin1Char('"');
    }
    if (!self) co_return;
    // list_ is read only now, since a resize during the wait may have put another list in its
    // place. The selection ends even when some deletions failed.
    if (self->list_) self->list_->exitSelection();
    const QString done = QString::number(deleted) + QStringLiteral(" team(s) deleted");
    if (failed.isEmpty()) StandardSnackbarVariants::success(self.data(), done);
    else StandardSnackbarVariants::warning(self.data(), done + QStringLiteral("; not deleted: ") + failed.join(QStringLiteral(", ")));
}

void TeamsListPage::refresh() {
    // Goes through the indicator only while the cards are up, so that it shows the progress. The
    // indicator still exists behind the other views, where it would not be seen, so there the
    // provider is called directly.
    if (refresh_ && content_ == Content::cards) refresh_->refresh();
    else spawn(teamsListRefresh(&container_), "TeamsListPage.refresh");
}

void TeamsListPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

void TeamsListPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    // Before the first cards there is nothing to lay out again. If the error or the skeleton is
    // up, rebuild() returns early, columns_ stays as it was, and the next state with teams builds
    // the new grid.
    if (list_ && shownColumns() != columns_) rebuild();
}

void TeamsListPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

} // namespace kv
