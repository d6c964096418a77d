/*
 * Shows a team's sessions as a painted, sortable list fed by the team's session provider. The
 * constructor builds the loading, error, empty and table pages of one stack and subscribes to the
 * provider; a notification or a new sort runs rebuild(), which picks the page and refills rows_.
 * The table keeps no sessions itself: its text and paint callbacks look into rows_ when called, so
 * rows_ must be replaced before the table hears the new count. Row actions leave through the
 * navigator, and a deletion runs as a coroutine that can outlive the widget.
 */
#include "app/pages/teams/details/macos_team_sessions_table.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/config/route_paths.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/details/team_details_table.h"
#include "app/pages/teams/details/team_details_texts.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

namespace {

// The values are used as column indexes, so their order must match the list in sessionsColumns().
// rowTexts() also relies on the menu column coming last.
enum SessionsColumn { list_sessionColumn, list_typeColumn, list_dateColumn, list_durationColumn, list_menuColumn };

// The third value is the sort key that a header click hands to sortBy(). DURATION and the menu
// column have none and so do not sort.
std::vector<KvTableColumn> sessionsColumns() {
    return {{QStringLiteral("SESSION"), 0, QStringLiteral("name")},
            {QStringLiteral("TYPE"), 110, QStringLiteral("type")},
            {QStringLiteral("DATE"), 140, QStringLiteral("date")},
            {QStringLiteral("DURATION"), 100},
            {QString(), 32}};
}

// The model and the painter both take their text from here, so what is drawn and what the model
// reports agree. The menu column falls to the default and has no text.
QString sessionsCellText(const SessionModel& s, int column) {
    switch (column) {
    case list_sessionColumn: return teamSessionTitle(s);
    case list_typeColumn: return teamSessionIsMatch(s) ? QStringLiteral("MATCH") : QStringLiteral("TRAINING");
    case list_dateColumn: return teamSessionDateText(s.date);
    case list_durationColumn: return teamSessionDurationText(s);
    default: return {};
    }
}

// The layout makes the host the parent of the child, which was created without one. The stack then
// owns both through the host.
QWidget* sessionsHost(QWidget* child, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(child);
    return host;
}

} // namespace

MacOSTeamSessionsTable::MacOSTeamSessionsTable(ProviderContainer& container, TeamModel team, QString teamId,
                                               KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), team_(std::move(team)), teamId_(std::move(teamId)), navigation_(navigation) {
    setObjectName(QStringLiteral("MacOSTeamSessionsTable"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    v->addWidget(stack_);
    // The retry handler captures the container and the id instead of the widget, so its refresh
    // does not depend on the widget while it waits.
    ProviderContainer* c = &container_;
    const QString id = teamId_;

    loading_ = teamLoadingView(QStringLiteral("teamSessionsLoading"), QStringLiteral("LOADING SESSIONS…"), stack_);
    auto* retry = teamPrimaryButton(QStringLiteral("RETRY"), KvIcon::material(MaterialIcons::refresh));
    connect(retry, &KvButtonBase::tapped, this, [c, id] {
        // The lambda captures nothing and takes its values as parameters: parameters are copied
        // into the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first suspension.
        spawn([](ProviderContainer* c, QString id) -> QCoro::Task<void> { co_await c->notifier(teamSessionsProvider(id)).refresh(); }(c, id),
              "MacOSTeamSessionsTable.retry");
    });
    error_ = teamMessageViewWith(QStringLiteral("teamSessionsError"), KvIcon::material(MaterialIcons::error), true,
                             QStringLiteral("UNABLE TO LOAD SESSIONS"), QStringLiteral("Please try again."), {retry}, stack_);
    auto* create = teamPrimaryButton(QStringLiteral("NEW SESSION"), DesktopIcons::add());
    connect(create, &KvButtonBase::tapped, this, [this] { navigation_.pushWith(paths::createSession(), createSessionExtra()); });
    empty_ = teamMessageViewWith(QStringLiteral("teamSessionsEmpty"), KvIcon::material(MaterialIcons::fitnessCenter), false,
                             QStringLiteral("NO SESSIONS YET"), QStringLiteral("Create a session to start tracking training load and match data."),
                             {create}, stack_);

    // The row is checked because the view may still ask by its old count after rows_ has shrunk
    // and before setRows() has caught up.
    auto text = [this](int row, int column) { return row < int(rows_.size()) ? sessionsCellText(rows_[size_t(row)], column) : QString(); };
    auto paint = [this](QPainter& p, const KvTokens& t, int row, int column, const TeamDetailsTable::Cell& cell) {
        if (row >= int(rows_.size())) return;
        const SessionModel& s = rows_[size_t(row)];
        const QString value = sessionsCellText(s, column);
        // The style comes by value, so setting its colour here leaves the caller's copy alone. The
        // colour is matched to this cell's own background, which differs on a hovered row.
        auto draw = [&](TextStyle style, const QColor& color, const QRectF& at) {
            style.color = t.readable(color, cell.background);
            KvText::draw(p, at, style, value, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = cell.textScale});
        };
        const TextStyle mono = KvTheme::monoStyle({.fontSize = 11, .fontWeight = 600, .letterSpacing = 1.0});
        // A dash stands for a missing date or duration and is drawn in the subtler ink below.
        const bool dash = value == QStringLiteral("—");
        switch (column) {
        case list_sessionColumn: draw(KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}), t.ink, cell.box); break;
        case list_typeColumn:
            if (teamSessionIsMatch(s)) {
                TextStyle style = KvTheme::monoStyle({.fontSize = 10, .fontWeight = 800, .letterSpacing = 1.0});
                // The badge leaves 7 on each side of the text, so a text 40 wide gives a badge of
                // 54, cut to the cell's width if that is less. It is 22 high and starts 11 above
                // the middle of the cell.
                const double w = KvText::measure(style, value, KvText::kUnbounded, {.textScale = cell.textScale}).width() + 14;
                const QRectF badge(cell.box.left(), cell.box.center().y() - 11, std::min(w, cell.box.width()), 22);
                const QColor fill = mixColor(cell.background, t.accent, 0.15);
                KvPaint::box(p, badge, 4, fill, t.accent);
                // The text lies on the badge's fill, not on the row, so its colour is matched to
                // the fill.
                style.color = t.readable(t.accent, fill);
                KvText::draw(p, badge, style, value, {.alignment = Qt::AlignCenter, .textScale = cell.textScale});
            } else {
                draw(mono, t.inkMuted, cell.box);
            }
            break;
        case list_dateColumn: draw(mono, dash ? t.inkSubtle : t.inkMuted, cell.box); break;
        case list_durationColumn:
            draw(KvTheme::sansStyle({.fontSize = 13, .fontWeight = 600, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}),
                 dash ? t.inkSubtle : t.ink, cell.box);
            break;
        case list_menuColumn:
            // The icon appears only in the hovered row. It is centred: in a box 32 wide it starts
            // (32 - 20) / 2 = 6 from the left.
            if (cell.hovered)
                paintKvIcon(p, QRectF(cell.box.left() + (cell.box.width() - 20) / 2, cell.box.center().y() - 10, 20, 20),
                            KvIcon::material(0xe5d3), 20, t.readable(t.inkMuted, cell.background, 3.0));
            break;
        default: break;
        }
    };
    table_ = new TeamDetailsTable(sessionsColumns(), text, paint);
    connect(table_, &TeamDetailsTable::activated, this, [this](int row) { openRow(row); });
    connect(table_, &TeamDetailsTable::menuRequested, this, [this](int row, QPoint at) { openMenu(row, at); });
    connect(table_, &TeamDetailsTable::sortRequested, this, [this](const QString& key) { sortBy(key); });
    table_->view()->setAccessibleName(QStringLiteral("Sessions"));
    for (QWidget* w : {loading_, error_, empty_}) stack_->addWidget(w);
    // The table's host must be added last, since rebuild() finds it as the final page of the
    // stack.
    stack_->addWidget(sessionsHost(table_, stack_));

    // The callback ignores the value it is given because rebuild() reads the provider again. The
    // direct call after it shows the present state without waiting for a change.
    watch_ = container_.listen(teamSessionsProvider(teamId_), [this](const auto&) { rebuild(); });
    rebuild();
}

// The subscription ends first, so no change can run rebuild() on a widget that is being destroyed.
// An open menu is closed with its table; the guarded pointer is null if the menu has already gone.
MacOSTeamSessionsTable::~MacOSTeamSessionsTable() {
    watch_.close();
    if (menu_) menu_->close();
}

void MacOSTeamSessionsTable::sortBy(const QString& key) {
    if (key == key_) ascending_ = !ascending_;
    else {
        key_ = key;
        ascending_ = key != QLatin1String("date");
    }
    // While the list is loading or has failed, rebuild() returns before sorting, but the new key
    // and direction are kept and apply to the next data.
    rebuild();
}

void MacOSTeamSessionsTable::rebuild() {
    const AsyncValue<std::vector<SessionModel>>& state = container_.read(teamSessionsProvider(teamId_));
    // Loading is asked first, so it wins over any error or value the state may also carry. This
    // return and the next leave the former rows_ in place, which is why stillShown() checks shown_
    // as well.
    if (state.isLoading()) {
        shown_ = Shown::loading;
        stack_->setCurrentWidget(loading_);
        return;
    }
    // A state that is neither loading nor failed but has no value is shown as an error too.
    if (state.hasError() || !state.valueOrNull()) {
        shown_ = Shown::error;
        stack_->setCurrentWidget(error_);
        return;
    }
    // The callbacks read rows_ as soon as the model reports a change, so the sorted rows must be
    // in place before setRows().
    rows_ = sortTeamSessions(*state.valueOrNull(), key_, ascending_);
    table_->setRows(int(rows_.size()), key_, ascending_);
    if (rows_.empty()) {
        shown_ = Shown::empty;
        stack_->setCurrentWidget(empty_);
    } else {
        shown_ = Shown::rows;
        stack_->setCurrentIndex(stack_->count() - 1);
    }
}

// A row outside the list gives an empty list. A valid one gives four texts, without the menu
// column.
QStringList MacOSTeamSessionsTable::rowTexts(int row) const {
    QStringList out;
    if (row < 0 || row >= int(rows_.size())) return out;
    for (int c = list_sessionColumn; c <= list_durationColumn; ++c) out << sessionsCellText(rows_[size_t(row)], c);
    return out;
}

// Missing names and sports are stored as empty strings, so a reader can cast these three entries
// to QString without a check for absence. The duplicateFrom entry exists only when a session is
// passed, and holds the session itself, not the optional.
std::map<QString, std::any> MacOSTeamSessionsTable::createSessionExtra(const std::optional<SessionModel>& duplicateFrom) const {
    std::map<QString, std::any> extra{{QStringLiteral("teamId"), teamId_},
                                      {QStringLiteral("teamName"), team_.name.value_or(QString())},
                                      {QStringLiteral("sport"), team_.sport.value_or(QString())}};
    if (duplicateFrom) extra[QStringLiteral("duplicateFrom")] = *duplicateFrom;
    return extra;
}

// A menu stays open while the list may reload or be sorted, so the session is looked up by id and
// not by its former row. A hidden widget or another page of the stack counts as no longer shown.
bool MacOSTeamSessionsTable::stillShown(const SessionModel& session) const {
    if (!isVisible() || shown_ != Shown::rows) return false;
    for (const SessionModel& s : rows_)
        if (s.id == session.id) return true;
    return false;
}

void MacOSTeamSessionsTable::openRow(int row) {
    if (row < 0 || row >= int(rows_.size()) || !rows_[size_t(row)].id) return;
    navigation_.push(paths::sessionDetails(*rows_[size_t(row)].id));
}

SessionRowMenu* MacOSTeamSessionsTable::menu() const { return menu_.data(); }

// Returns null for a row outside the list. An earlier menu is closed first, so menu_ tracks the
// only open one.
SessionRowMenu* MacOSTeamSessionsTable::openMenu(int row, QPoint globalPosition) {
    if (row < 0 || row >= int(rows_.size())) return nullptr;
    if (menu_) menu_->close();
    std::vector<SessionRowMenu::Entry> entries{
        {QStringLiteral("view"), QStringLiteral("VIEW DETAILS"), DesktopIcons::eye()},
        {QStringLiteral("duplicate"), QStringLiteral("DUPLICATE"), DesktopIcons::copy()},
        {{}, {}, {}, false, true},
        {QStringLiteral("delete"), QStringLiteral("DELETE"), DesktopIcons::delete_(), true},
    };
    QPointer<MacOSTeamSessionsTable> self(this);
    // The session is copied because a rebuild replaces rows_ while the menu is open, which would
    // leave a reference or a row number pointing at something else.
    const SessionModel chosen = rows_[size_t(row)];
    auto* menu = new SessionRowMenu(std::move(entries), [self, chosen](const QString& value) {
        if (self && self->stillShown(chosen)) self->runChoice(value, chosen);
    }, this);
    menu->setObjectName(QStringLiteral("teamSessionMenu"));
    menu_ = menu;
    menu->popupAt(globalPosition);
    return menu;
}

// Values other than these three are ignored. A session without an id cannot be viewed, but it can
// still be duplicated.
void MacOSTeamSessionsTable::runChoice(const QString& value, const SessionModel& session) {
    if (value == QLatin1String("view")) {
        if (session.id) navigation_.push(paths::sessionDetails(*session.id));
    } else if (value == QLatin1String("duplicate")) {
        // The create-session page takes the team and its sport from this map.
        navigation_.pushWith(paths::createSession(), createSessionExtra(session));
    } else if (value == QLatin1String("delete")) {
        // The deletion has to wait for the dialog, so it is started as a task of its own and this
        // call returns at once.
        spawn(confirmDelete(session), "MacOSTeamSessionsTable.confirmDelete");
    }
}

// The session is taken by value because the caller's copy belongs to the menu's callback and may
// be gone while the dialog waits.
QCoro::Task<void> MacOSTeamSessionsTable::confirmDelete(SessionModel session) {
    QPointer<MacOSTeamSessionsTable> self(this);
    const QString name = session.name ? *session.name : QStringLiteral("this session");
    KvConfirmQuestion question{.title = QStringLiteral("Delete Session?"),
                               .text = QStringLiteral("Delete \"") + name + QStringLiteral("\"? This action cannot be undone."),
                               .confirm = QStringLiteral("DELETE"),
                               .objectName = QStringLiteral("confirmDeleteSession")};
    // The shared pointer is held in the coroutine's frame, which keeps the desktop alive until the
    // question is answered.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    const bool confirmed = co_await desktop->confirm(this, std::move(question));
    // The table may have been destroyed while the question was open, so self is tested before any
    // member is used. Nothing suspends between this test and the reading of the arguments below.
    if (!self || !confirmed || !session.id) co_return;
    co_await deleteSession(&self->container_, QPointer<QWidget>(self->window()), self->teamId_, std::move(session));
}

// Being static, it reaches the container, window, team and session only through its parameters,
// never through a table that may have gone.
QCoro::Task<void> MacOSTeamSessionsTable::deleteSession(ProviderContainer* c, QPointer<QWidget> host, QString teamId, SessionModel session) {
    if (!session.id) co_return;
    std::optional<QString> failure;
    try {
        co_await deleteTeamSession(c, teamId, *session.id);
    } catch (const std::exception& e) {
        // The text is taken inside the handler, where the exception still exists. Reporting then
        // happens in one place for both outcomes.
        failure = userErrorText(e);
    }
    // The window may have closed meanwhile. The deletion has been tried by then, and only its
    // report is dropped.
    if (!host) co_return;
    if (failure) StandardSnackbarVariants::error(host.data(), QStringLiteral("Could not delete session: ") + *failure);
    else StandardSnackbarVariants::success(host.data(), QStringLiteral("Deleted \"") + session.name.value_or(QStringLiteral("session")) + QStringLiteral("\""));
}

} // namespace kv
