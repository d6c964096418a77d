/*
 * Shows the desktop session list: a header strip with search, the active filters, a content area
 * and a status bar with the total. Filters, sort order and session lists live in providers of the
 * shared container; the page listens to them and answers a change by running rebuild(), which
 * reads the state afresh, filters and sorts it and picks one of four contents: loading, error,
 * empty or table. The search text is held by the page itself and decides which provider supplies
 * the list. Slow work such as reloading, paging, creating and deleting runs in spawned coroutines,
 * so code after a wait has to check that the page still exists.
 */
#include "app/pages/sessions/desktop/macos_sessions_page.h"
#include "app/config/route_paths.h"

#include "app/utils/session_list_ordering.h"

#include "app/components/active_session_filters_bar.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"
#include "app/pages/sessions/desktop/components/macos_duplicate_session_dialog.h"
#include "app/pages/sessions/desktop/components/macos_sessions_header_strip.h"
#include "app/pages/sessions/desktop/components/macos_sessions_list.h"
#include "app/pages/sessions/desktop/components/session_page_button.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/providers/feature_flags.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/utils/session_list_ordering.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "app/pages/sessions/desktop/components/status_icon_box.h"
#include "app/utils/plural_text.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kv {

namespace {

QColor sessionsAccent() { return argb(MacOSSessionsPage::kAccent); }

// The thin bar under the content with the coach's total.
class SessionListStatusBar : public KvWidget {
public:
    // The object name gives stylesheets and widget lookups a fixed handle on the bar.
    explicit SessionListStatusBar(QWidget* parent) : KvWidget(parent) { setObjectName(QStringLiteral("sessionsStatusBar")); }

protected:
    // The surface fill comes first because the one pixel border is drawn on top of its upper edge;
    // in the other order the fill would cover the line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.fillRect(QRect(0, 0, width(), 1), KorvaneTheme::getBorderColor(this));
    }
};

// These labels sit directly on the page, whose paintEvent() fills it with the background token,
// hence the contrast setting against background and not surface.
KvLabel* sessionsText(const QString& text, const TextStyle& style, KvColor color, QWidget* parent) {
    auto* l = new KvLabel(text, style, color, parent);
    l->setReadableOn(KvColor::background);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

TextStyle sessionsMono(double size, int weight = 700) {
    return KvTheme::monoStyle({.fontSize = size, .fontWeight = weight, .letterSpacing = 1.2});
}

// A missing text becomes an empty string, which cannot contain a non-empty needle, so a session
// without a name or sport simply fails that half of the search test.
QString sessionsLower(const std::optional<QString>& text) { return text.value_or(QString()).toLower(); }

// The holder of the list a search text shows: every session, or those the backend finds.
SessionNotifier& sessionsListNotifier(ProviderContainer* container, const QString& search) {
    if (search.isEmpty()) return container->notifier(sessionProvider);
    return container->notifier(sessionSearchProvider(search));
}
// The search text is taken by value because the coroutine frame then keeps its own copy while it
// is suspended; a reference could dangle if the page's text changed or the page went away.
// sessionsReload() does the same.
QCoro::Task<void> sessionsLoadMore(ProviderContainer* container, QString search) {
    co_await sessionsListNotifier(container, search).loadMore();
}
QCoro::Task<void> sessionsReload(ProviderContainer* container, QString search) {
    co_await sessionsListNotifier(container, search).reloadData();
}
QCoro::Task<void> sessionsOpenCreate(const QWidget* context, KvNavigator& navigation) {
    co_await MacOSCreateSessionDialog::show(context, navigation);
}

} // namespace

// Keeps the sessions that pass all four tests, in their incoming order; sorting is left to the
// caller. Type values other than "match" and "training" switch the type test off, and an unset
// sport, an unset day or an empty search does the same for its own test.
std::vector<SessionModel> applySessionFilters(const std::vector<SessionModel>& sessions, const QString& type,
                                              const std::optional<QString>& sport, const std::optional<DateTime>& day,
                                              const QString& search) {
    std::vector<SessionModel> out;
    out.reserve(sessions.size());
    const QString needle = search.toLower();
    for (const SessionModel& s : sessions) {
        // The type comparison is exact and case-sensitive, and a session without an activity
        // counts as an empty string, so it drops out under either of the two filters.
        if ((type == QLatin1String("match") || type == QLatin1String("training")) && s.activity.value_or(QString()) != type) continue;
        // Sport ignores case, so "Rugby" matches "rugby". With a sport chosen, a session that has
        // none is left out.
        if (sport && (!s.sport || s.sport->toLower() != sport->toLower())) continue;
        // Only sessions that carry a date are compared with the chosen day; one without a date
        // passes this test.
        if (day && s.date) {
            // Both times are converted to local time before the calendar fields are compared. For
            // example, a session at 22:30 UTC on 4 May belongs to 5 May for a user at UTC+2 and is
            // found under that day.
            const DateTime d = s.date->toLocal(), want = day->toLocal();
            if (d.year() != want.year() || d.month() != want.month() || d.day() != want.day()) continue;
        }
        // One hit in either name or sport is enough. The needle was lowercased once before the
        // loop, so "CUP" finds "Spring Cup".
        if (!needle.isEmpty() && !sessionsLower(s.name).contains(needle) && !sessionsLower(s.sport).contains(needle)) continue;
        out.push_back(s);
    }
    return out;
}

// The container and navigator are kept as references, so both must outlive the page. Subscriptions
// are added only after the widgets that rebuild() touches exist, and the closing rebuild() call
// gives the page its first content.
MacOSSessionsPage::MacOSSessionsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSSessionsPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // Until someone takes the import, IMPORT stays disabled and says why.
    strip_ = new MacOSSessionsHeaderStrip(container_, search_, QString::fromLatin1(kSessionImportMissing), this);
    connect(strip_, &MacOSSessionsHeaderStrip::searchEdited, this, &MacOSSessionsPage::setSearchText);
    connect(strip_, &MacOSSessionsHeaderStrip::newTapped, this, &MacOSSessionsPage::openCreateSession);
    // The strip's signal is forwarded to the page's own signal. Qt reports this connection to the
    // sender, the strip, so it does not trigger the page's connectNotify() and IMPORT stays
    // disabled until someone connects to the page.
    connect(strip_, &MacOSSessionsHeaderStrip::importTapped, this, &MacOSSessionsPage::importCsvRequested);
    connect(strip_, &MacOSSessionsHeaderStrip::compareTapped, this, [this] { navigation_.push(paths::sessionCompare()); });
    connect(strip_, &MacOSSessionsHeaderStrip::playbackTapped, this, [this] { navigation_.push(paths::playbackHistory()); });
    v->addWidget(strip_);
    filters_ = new ActiveSessionFiltersBar(QMargins(20, 8, 20, 8), this);
    // Removing a filter only clears the provider. The listener registered below then runs
    // rebuild(), which updates the bar and the rows, so the bar needs no direct update here.
    connect(filters_, &ActiveSessionFiltersBar::sportRemoved, this, [this] { container_.notifier(selectedSportTypeProvider).set(std::nullopt); });
    connect(filters_, &ActiveSessionFiltersBar::dateRemoved, this, [this] { container_.notifier(selectedDateProvider).set(std::nullopt); });
    v->addWidget(filters_);
    contentSlot_ = new KvFormSlot(this);
    // The slot and the table box both have stretch 1, but rebuild() shows just one of them at a
    // time, so the visible one takes the whole space between filters and status bar.
    v->addWidget(contentSlot_, 1);
    tableBox_ = tableState();
    tableBox_->setParent(this);
    v->addWidget(tableBox_, 1);
    auto* bar = new SessionListStatusBar(this);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(20, 7, 20, 6);
    status_ = new KvLabel(QString(), sessionsMono(10), KvColor::inkMuted, bar);
    status_->setObjectName(QStringLiteral("sessionsStatus"));
    status_->setReadableOn(KvColor::surface);
    bh->addWidget(status_);
    bh->addStretch(1);
    v->addWidget(bar);

    // The callback ignores the delivered value because rebuild() reads the providers itself; that
    // lets one lambda serve providers of different types.
    auto again = [this](const auto&) { rebuild(); };
    watches_.push_back(container_.listen(sessionProvider, again));
    watches_.push_back(container_.listen(selectedSportTypeProvider, again));
    watches_.push_back(container_.listen(selectedDateProvider, again));
    watches_.push_back(container_.listen(sessionTypeFilterProvider, again));
    watches_.push_back(container_.listen(sessionSortOrderProvider, again));
    watches_.push_back(container_.listen(templatesEnabledProvider, again));
    rebuild();
}

// The listeners capture the raw page pointer and the container can outlive the page, so the
// subscriptions are closed before the members they would use are destroyed.
MacOSSessionsPage::~MacOSSessionsPage() {
    for (auto& w : watches_) w.close();
    searchWatch_.close();
    if (menu_) menu_->close();
}

// Switches the list to another search. The early return also ends any echo from the strip, because
// search_ is already set when the strip receives the text.
void MacOSSessionsPage::setSearchText(const QString& text) {
    if (text == search_) return;
    search_ = text;
    strip_->setSearchText(text);
    // The subscription to the previous search must go first, otherwise its late answer would still
    // trigger rebuilds. An empty text needs no new one, since sessionProvider is watched for the
    // page's whole life.
    searchWatch_.close();
    if (!search_.isEmpty()) searchWatch_ = container_.listen(sessionSearchProvider(search_), [this](const auto&) { rebuild(); });
    rebuild();
}

AsyncValue<PaginatedSessions> MacOSSessionsPage::listState() {
    if (search_.isEmpty()) return container_.read(sessionProvider);
    return container_.read(sessionSearchProvider(search_));
}

QString MacOSSessionsPage::statusText() const { return status_->text(); }

// Recomputes everything shown from the current provider values, so it can be called at any time
// and in any order of changes. The previous content_ is an input too: it decides whether a pending
// search may reuse old rows and whether the spinner is kept.
void MacOSSessionsPage::rebuild() {
    const AsyncValue<PaginatedSessions> all = container_.read(sessionProvider);
    const PaginatedSessions* everything = all.valueOrNull();
    // The total comes from the unfiltered list even during a search or with filters set. With 120
    // sessions and 3 matching rows the bar still counts 120; before the first load it counts 0.
    const int64_t total = everything ? everything->totalCount : 0;
    status_->setText(countOf(total, QStringLiteral("SESSION")));

    const std::optional<QString> sport = container_.read(selectedSportTypeProvider);
    const std::optional<DateTime> day = container_.read(selectedDateProvider);
    // The day is taken in local time, the same way applySessionFilters() compares it, so the date
    // in the bar agrees with the rows below.
    filters_->setFilters(sport, day ? std::optional<QDate>(QDate(day->toLocal().year(), day->toLocal().month(), day->toLocal().day()))
                                    : std::nullopt);

    const AsyncValue<PaginatedSessions> state = listState();
    const PaginatedSessions* list = state.valueOrNull();
    // Remembers the last list that arrived, before local filters. If 40 sessions are loaded and
    // the user types "cup", those 40 are narrowed locally until the backend answers, and its
    // answer then becomes the remembered list for the next keystroke.
    if (list) lastList_ = list->sessions;
    // A search the backend has not answered yet narrows the last list meanwhile.
    const bool awaitingSearch = !list && !state.hasError() && !search_.isEmpty() && content_ != Content::loading &&
                                content_ != Content::error;
    // content_ still holds the result of the previous run at this point. A page that was loading
    // or showing an error has no rows worth narrowing, so a search started there goes to the
    // loading state instead.
    SessionsListModel* rows = table_->sessionsModel();
    emptyTitle_.clear();
    if (state.hasError() && !awaitingSearch) {
        shown_.clear();
    } else if (!list && !awaitingSearch) {
        shown_.clear();
        rows->setLoading();
    } else {
        // The dereference of list is protected by the branches above: with no error, a null list
        // gets here only while awaitingSearch is true, and then lastList_ is used.
        shown_ = sortSessions(applySessionFilters(awaitingSearch ? lastList_ : list->sessions, container_.read(sessionTypeFilterProvider),
                                                  sport, day, search_),
                              container_.read(sessionSortOrderProvider));
        table_->setSessions(shown_);
    }
    // While a search is pending list is null, so LOAD MORE is hidden and no further page can be
    // requested for a list that has not arrived.
    rows->setHasMore(list && list->hasMore());
    more_->setVisible(rows->hasMore());
    // The old state is saved before it is overwritten, because the loading case below has to tell
    // entering that state from staying in it.
    const Content was = content_;
    if (state.hasError() && !awaitingSearch) content_ = Content::error;
    else if (rows->state() == KvRowsModelBase::State::loading) content_ = Content::loading;
    else content_ = rows->state() == KvRowsModelBase::State::empty ? Content::empty : Content::table;
    tableBox_->setVisible(content_ == Content::table);
    contentSlot_->setVisible(content_ != Content::table);
    // The states are small and hang on the filters; the table stays.
    if (content_ == Content::error) contentSlot_->replace(errorState());
    else if (content_ == Content::loading) {
        // An existing spinner is left in place on repeated rebuilds, since replacing it would
        // restart its animation. The error and empty views are rebuilt each time because they
        // capture the search text or depend on the type filter and the template flag.
        if (was != Content::loading || !contentSlot_->content()) contentSlot_->replace(loadingState());
    } else if (content_ == Content::empty) contentSlot_->replace(emptyState());
    else contentSlot_->replace(nullptr);
}

QWidget* MacOSSessionsPage::loadingState() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->addStretch(1);
    auto* spinner = new KvSpinner(22, 2.5, w);
    spinner->setColor(sessionsAccent());
    v->addWidget(spinner, 0, Qt::AlignHCenter);
    v->addSpacing(12);
    v->addWidget(sessionsText(QStringLiteral("LOADING SESSIONS..."), sessionsMono(11), KvColor::inkMuted, w));
    v->addStretch(1);
    return w;
}

// Builds the view with RETRY, which reloads the list that failed: the full one, or the one for the
// search text in force when the view was built.
QWidget* MacOSSessionsPage::errorState() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(new StatusIconBox(KvIcon::material(0xe000), true, w), 0, Qt::AlignHCenter);
    v->addWidget(sessionsText(QStringLiteral("UNABLE TO LOAD SESSIONS"), sessionsMono(14, 800), KvColor::ink, w));
    v->addWidget(sessionsText(QStringLiteral("Please try again"), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, w));
    auto* retry = sessionPageButton(QStringLiteral("RETRY"), true, sessionsAccent(), w);
    ProviderContainer* c = &container_;
    // The lambda holds the container pointer and a copy of the search text, so the reload it
    // starts does not depend on the page staying alive.
    connect(retry, &KvButtonBase::tapped, this, [c, search = search_] { spawn(sessionsReload(c, search), "MacOSSessionsPage.retry"); });
    v->addSpacing(6);
    v->addWidget(retry, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return w;
}

// Builds the view for a list without rows. Its wording follows the type filter alone, so it reads
// "NO MATCH SESSIONS" under the match filter whatever sport, day or search is set.
QWidget* MacOSSessionsPage::emptyState() {
    const QString type = container_.read(sessionTypeFilterProvider);
    KvIcon icon = KvIcon::material(0xe616);
    QString text = QStringLiteral("Sessions help you track player performance and prevent injuries.");
    // The title is also kept in a member; rebuild() clears it first, so it is non-empty only while
    // this view is the content.
    emptyTitle_ = QStringLiteral("NO SESSIONS");
    if (type == QLatin1String("match")) {
        icon = KvIcon::material(0xea30);
        emptyTitle_ = QStringLiteral("NO MATCH SESSIONS");
        text = QStringLiteral("Record match data to track player performance and monitor workload.");
    } else if (type == QLatin1String("training")) {
        icon = KvIcon::material(0xeb43);
        emptyTitle_ = QStringLiteral("NO TRAINING SESSIONS");
        text = QStringLiteral("Create training sessions to track drills and optimize performance.");
    }
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setSpacing(10);
    v->addStretch(1);
    v->addWidget(new StatusIconBox(icon, false, w), 0, Qt::AlignHCenter);
    v->addWidget(sessionsText(emptyTitle_, sessionsMono(14, 800), KvColor::ink, w));
    v->addWidget(sessionsText(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, w));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* create = sessionPageButton(QStringLiteral("CREATE SESSION"), true, sessionsAccent(), w);
    connect(create, &KvButtonBase::tapped, this, [this] { openCreateSession(); });
    buttons->addWidget(create);
    auto* import = sessionPageButton(QStringLiteral("IMPORT FROM CSV"), false, sessionsAccent(), w);
    connect(import, &KvButtonBase::tapped, this, &MacOSSessionsPage::importCsvRequested);
    // Whether importing is available is checked when the view is built; without it the button
    // stays visible but inactive and its tooltip gives the reason.
    if (!offers(&MacOSSessionsPage::importCsvRequested)) {
        import->setActive(false);
        import->setToolTip(QString::fromLatin1(kSessionImportMissing));
    }
    buttons->addWidget(import);
    // The flag is read here once, but the constructor also listens to it, so a change runs
    // rebuild() and replaces this view with or without the button.
    if (container_.read(templatesEnabledProvider)) {
        auto* templates = sessionPageButton(QStringLiteral("USE TEMPLATE"), false, sessionsAccent(), w);
        connect(templates, &KvButtonBase::tapped, this, [this] { navigation_.push(paths::templates()); });
        buttons->addWidget(templates);
    }
    buttons->addStretch(1);
    v->addSpacing(6);
    v->addLayout(buttons);
    v->addStretch(1);
    return w;
}

// Builds the list and its LOAD MORE row once and sets table_ and more_, which rebuild() uses
// without a null check, so this has to run before the first rebuild.
QWidget* MacOSSessionsPage::tableState() {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    table_ = new MacOSSessionsList(
        {}, [this](const SessionModel& s) { openSession(s); },
        [this](const SessionModel& s, QPoint at) { openContextMenu(s, at); }, w);
    v->addWidget(table_, 1);
    more_ = new QWidget(w);
    auto* mv = new QVBoxLayout(more_);
    mv->setContentsMargins(0, 12, 0, 12);
    auto* more = sessionPageButton(QStringLiteral("LOAD MORE SESSIONS"), false, sessionsAccent(), more_);
    mv->addWidget(more, 0, Qt::AlignHCenter);
    v->addWidget(more_);
    SessionsListModel* rows = table_->sessionsModel();
    // The button asks the model instead of starting the load itself, which leaves the
    // moreRequested handler below as the one place in this page where paging starts.
    connect(more, &KvButtonBase::tapped, this, [rows] { rows->fetchMore({}); });
    ProviderContainer* c = &container_;
    // search_ is read when the signal arrives, not when the connection is made, so the next page
    // is fetched for the list currently in use.
    QObject::connect(rows, &KvRowsModelBase::moreRequested, this,
                     [this, c] { spawn(sessionsLoadMore(c, search_), "MacOSSessionsPage.loadMore"); });
    return w;
}

void MacOSSessionsPage::openCreateSession() {
    spawn(sessionsOpenCreate(this, navigation_), "MacOSSessionsPage.createSession");
}

void MacOSSessionsPage::openSession(const SessionModel& session) {
    // A session without an id has no details route, so opening it does nothing.
    if (session.id) navigation_.push(paths::sessionDetails(*session.id));
}

// Opens the row menu at a screen position after closing any earlier one, so the page tracks a
// single menu. The page is its parent, and menu_ lets the destructor close it.
SessionRowMenu* MacOSSessionsPage::openContextMenu(const SessionModel& session, QPoint globalPosition) {
    if (menu_) menu_->close();
    QPointer<MacOSSessionsPage> self(this);
    // The session is copied because the reference may point into rows that a rebuild replaces
    // while the menu is open; the choice must still apply to the row that was clicked.
    const SessionModel chosen = session;
    std::vector<SessionRowMenu::Entry> entries = SessionRowMenu::sessionEntries();
    for (SessionRowMenu::Entry& e : entries)
        if (e.value == QLatin1String("export") && !offers(&MacOSSessionsPage::exportRequested)) {
            e.enabled = false;
            e.tooltip = QString::fromLatin1(kSessionExportMissing);
        }
    auto* menu = new SessionRowMenu(std::move(entries), [self, chosen](const QString& value) {
        if (self) self->runMenuChoice(value, chosen);
    }, this);
    menu_ = menu;
    menu->popupAt(globalPosition);
    return menu;
}

SessionRowMenu* MacOSSessionsPage::openMenu() const { return qobject_cast<SessionRowMenu*>(menu_.data()); }

// Carries out the chosen entry. Every action needs the id, so a session without one is ignored,
// and an unknown value falls through with no effect.
void MacOSSessionsPage::runMenuChoice(const QString& value, const SessionModel& session) {
    if (!session.id) return;
    const QString id = *session.id;
    if (value == QLatin1String("view")) navigation_.push(paths::sessionDetails(id));
    else if (value == QLatin1String("compare")) navigation_.push(paths::sessionCompare(id));
    else if (value == QLatin1String("duplicate")) spawn(MacOSDuplicateSessionDialog::show(this, session, id), "MacOSSessionsPage.duplicate");
    else if (value == QLatin1String("export")) {
        // The page does no exporting of its own; it hands the session to whoever is connected to
        // the signal.
        emit exportRequested(session);
    } else if (value == QLatin1String("delete")) spawn(confirmDelete(id), "MacOSSessionsPage.confirmDelete");
}

// Asks, deletes, and reports a failure. The id is passed by value so that it survives the waits,
// and the page may be destroyed during any of them, so self is checked after the question and
// again after the deletion.
QCoro::Task<void> MacOSSessionsPage::confirmDelete(QString sessionId) {
    QPointer<MacOSSessionsPage> self(this);
    ProviderContainer* c = &container_;
    KvConfirmQuestion question{.title = QStringLiteral("DELETE SESSION?"), .text = QStringLiteral("This action cannot be undone."),
                               .confirm = QStringLiteral("DELETE"), .objectName = QStringLiteral("confirmDeleteSession")};
    // Holding the shared pointer in the coroutine frame keeps the desktop object alive for as long
    // as the question is open.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    const bool confirmed = co_await desktop->confirm(this, std::move(question));
    if (!self || !confirmed) co_return;
    // C++ does not allow co_await inside a catch handler, so the handler only stores the text and
    // the error dialog is shown after the try block. An empty text therefore means there is
    // nothing to report.
    QString failure;
    try {
        co_await c->notifier(sessionProvider).deleteSession(sessionId);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    // A page closed during the deletion also ends here: the deletion itself has been carried
    // through, but there is no parent left for an error dialog.
    if (!self || failure.isEmpty()) co_return;
    auto* message = KvLabel::wrapping(QStringLiteral("Failed to delete session: ") + failure,
                                      KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    message->setReadableOn(KvColor::surface);
    KvDialog::Options errorOptions;
    errorOptions.width = 420;
    errorOptions.primary = KvDialogAction{.label = QStringLiteral("OK")};
    auto* error = new KvDialog(QStringLiteral("ERROR"), KvDialog::body(message), errorOptions);
    error->setObjectName(QStringLiteral("deleteSessionError"));
    // The dialog is also the context object of the connection, so the handler disappears together
    // with the dialog it closes.
    QObject::connect(error, &KvDialog::primaryPressed, error, [error] { closeRouteOf(error); });
    co_await error->show<bool>(self.data());
}

void MacOSSessionsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

// Qt calls this whenever someone connects to one of the page's signals. A connection to
// importCsvRequested means import now has a handler, so the reason for disabling it is cleared in
// the strip. strip_ must already exist, which holds for connections made after construction.
void MacOSSessionsPage::connectNotify(const QMetaMethod& signal) {
    KvWidget::connectNotify(signal);
    if (signal == QMetaMethod::fromSignal(&MacOSSessionsPage::importCsvRequested)) strip_->setImportMissing(QString());
}

// Takes the keyboard focus each time the page is shown, so key events go to it without a click
// first.
void MacOSSessionsPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    setFocus(Qt::OtherFocusReason);
}

// Plain wrapper that gives the page a host widget with no margins. Qt's parent ownership deletes
// the inner page together with it.
SessionsPage::SessionsPage(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : QWidget(parent), page_(new MacOSSessionsPage(container, navigation, this)) {
    setObjectName(QStringLiteral("SessionsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(page_);
}

} // namespace kv
