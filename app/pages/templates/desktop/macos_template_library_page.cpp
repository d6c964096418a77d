/*
 * Builds and runs a desktop page for browsing session templates and acting on them. The list and
 * its filter live in providers, while the search text, tab and selection live in the page. A
 * change to any of these leads to rebuild(), which writes the status bar and lays out sidebar,
 * main pane and preview afresh. Sidebar changes go to the filter provider and come back through
 * its listener. Cards, menu, preview and keys start the same coroutines, which hold a QPointer to
 * the page and test it after a wait before they touch the page again.
 */
#include "app/pages/templates/desktop/macos_template_library_page.h"
#include "app/config/route_paths.h"

#include "app/components/empty_state.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_desktop.h"
#include "app/components/kv_form_dialog.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_menu_icon.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/components/create_template_sheet.h"
#include "app/pages/templates/desktop/components/macos_template_grid.h"
#include "app/pages/templates/desktop/components/macos_template_preview_panel.h"
#include "app/pages/templates/desktop/components/macos_template_sidebar.h"
#include "app/pages/templates/desktop/components/macos_template_toolbar.h"
#include "app/components/kv_tile_button.h"
#include "app/pages/templates/desktop/components/template_library_button.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/templates/template_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/error_texts.h"
#include "platform/base/date_time.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

using namespace std::chrono_literals;

// The thin bar along the bottom with the count and the selected name.
class TemplateStatusBar : public KvWidget {
public:
    explicit TemplateStatusBar(QWidget* parent) : KvWidget(parent) {
        setObjectName(QStringLiteral("templateStatusBar"));
        setFixedHeight(24);
    }

protected:
    // The top pixel row is the border line. The page's layout for this bar has a top margin of 1,
    // which keeps the labels below it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.fillRect(QRect(0, 0, width(), 1), KorvaneTheme::getBorderColor(this));
    }
};

// A missing description turns into empty text, which cannot contain a non-empty needle, so such a
// template can still match by name or sport.
QString templateLower(const std::optional<QString>& text) { return text.value_or(QString()).toLower(); }

void templateSnack(const QWidget* context, const QString& message, SnackbarType type) {
    StandardSnackbar::show(context, message, type, 4s);
}

// There may be no messenger for this widget; then there is nothing to hide.
void templateHideSnack(const QWidget* context) {
    if (auto* m = SnackbarMessenger::of(context)) m->hideCurrent();
}

// Takes the container and not the page, so a refresh under way does not depend on the page still
// existing.
QCoro::Task<void> templateRefresh(ProviderContainer* container) { co_await container->notifier(templateProvider).refresh(); }

} // namespace

// The result is a copy in the order of the input. For the query "TEN" the needle is "ten", which
// keeps a template with the sport "Tennis"; "ten " with a trailing space would not match that
// sport.
std::vector<SessionTemplateModel> searchTemplates(const std::vector<SessionTemplateModel>& templates, const QString& query) {
    if (query.isEmpty()) return templates;
    const QString needle = query.toLower();
    std::vector<SessionTemplateModel> out;
    // The three tests are joined by "or", so a template that matches in several fields is still
    // added once.
    for (const SessionTemplateModel& t : templates)
        if (t.name.toLower().contains(needle) || templateLower(t.description).contains(needle) || t.sport.toLower().contains(needle))
            out.push_back(t);
    return out;
}

// Builds the fixed parts once: title strip, toolbar, row and status bar. The content of the row is
// left to rebuild(), so row_, status_ and statusName_ must exist before the listeners and the
// first rebuild() at the end.
MacOSTemplateLibraryPage::MacOSTemplateLibraryPage(ProviderContainer& container, KvNavigator& navigation, bool selectMode,
                                                   std::optional<QString> teamId, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), selectMode_(selectMode), teamId_(std::move(teamId)) {
    setObjectName(QStringLiteral("MacOSTemplateLibraryPage"));
    // Without a focus policy that accepts clicks and tabbing, the page would not take the keyboard
    // when the user clicks on it, and the shortcuts in keyPressEvent() would not arrive.
    setFocusPolicy(Qt::StrongFocus);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    titleBar_ = new QWidget(this);
    titleBar_->setFixedHeight(KvLook::of(this).titleBarHeight);
    v->addWidget(titleBar_);
    toolbar_ = new MacOSTemplateToolbar(search_, tab_, selectMode_, this);
    connect(toolbar_, &MacOSTemplateToolbar::searchChanged, this, [this](const QString& text) { setSearchQuery(text); });
    connect(toolbar_, &MacOSTemplateToolbar::tabSelected, this, [this](int index) { setTabIndex(index); });
    // The activity is read when the button is pressed, not when the page is built, so a later
    // change of tab counts.
    connect(toolbar_, &MacOSTemplateToolbar::newRequested, this, [this] { startCreate(container_.read(templateFilterProvider).activity); });
    connect(toolbar_, &MacOSTemplateToolbar::backRequested, this, [this] { navigation_.backOr(paths::home()); });
    v->addWidget(toolbar_);
    row_ = new QWidget(this);
    auto* rh = new QHBoxLayout(row_);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->setSpacing(0);
    // The stretch of 1 gives the row all height left over by the strip, the toolbar and the status
    // bar.
    v->addWidget(row_, 1);
    auto* bar = new TemplateStatusBar(this);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(12, 1, 12, 0);
    status_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11}), KvColor::inkMuted, bar);
    status_->setObjectName(QStringLiteral("templateStatus"));
    status_->setReadableOn(KvColor::surface);
    statusName_ = new KvLabel(QString(), KvTheme::sansStyle({.fontSize = 11, .fontWeight = 600}), KvColor::accent, bar);
    statusName_->setObjectName(QStringLiteral("templateStatusName"));
    statusName_->setReadableOn(KvColor::surface);
    bh->addWidget(status_);
    bh->addStretch(1);
    bh->addWidget(statusName_);
    v->addWidget(bar);

    // The parameter is generic because the two providers report values of different types;
    // rebuild() reads both states itself and ignores the argument.
    auto again = [this](const auto&) { rebuild(); };
    watches_.push_back(container_.listen(templateProvider, again));
    watches_.push_back(container_.listen(templateFilterProvider, again));
    rebuild();
}

// The listeners call rebuild() on this object, so they are closed first, while the child widgets
// still exist. menu_ is a QPointer and is null if the menu has already gone.
MacOSTemplateLibraryPage::~MacOSTemplateLibraryPage() {
    for (auto& w : watches_) w.close();
    if (menu_) menu_->deleteLater();
}

// Gives null while loading or after an error, even if the state still carries a value. The pointer
// is borrowed from the provider's state, so use it at once and do not keep it across a wait.
const std::vector<SessionTemplateModel>* MacOSTemplateLibraryPage::list() const {
    const TemplateListState& state = container_.read(templateProvider);
    return state.isLoading() || state.hasError() ? nullptr : state.valueOrNull();
}

// search_ is set before the toolbar is told, so if the toolbar reports the same text back, the
// check at the top ends the round trip.
void MacOSTemplateLibraryPage::setSearchQuery(const QString& query) {
    if (query == search_) return;
    search_ = query;
    toolbar_->setSearchQuery(query);
    rebuild();
}

// The toolbar is told even when the index is unchanged, which keeps its tabs in step with the
// page. Index 0 means training, any other index means match.
void MacOSTemplateLibraryPage::setTabIndex(int index) {
    toolbar_->setTabIndex(index);
    if (index == tab_) return;
    tab_ = index;
    // Cleared before the filter changes, because the filter's listener may rebuild the page and
    // would otherwise draw the preview of a template from the other tab.
    selected_.reset();
    container_.notifier(templateFilterProvider).setActivity(index == 0 ? QStringLiteral("training") : QStringLiteral("match"));
    rebuild();
}

// selected_ is a copy and not a link into the list. rebuild() does not refresh it from newly
// loaded templates; only another call with a fresh template does.
void MacOSTemplateLibraryPage::selectTemplate(std::optional<SessionTemplateModel> t) {
    selected_ = std::move(t);
    rebuild();
}

// Searches the provider's whole list, not shown_, so a template hidden by the search text can be
// selected too. With no list or no match the selection stays as it is.
bool MacOSTemplateLibraryPage::selectById(const QString& id) {
    if (const auto* l = list())
        for (const SessionTemplateModel& t : *l)
            if (t.id == id) {
                selectTemplate(t);
                return true;
            }
    return false;
}

QString MacOSTemplateLibraryPage::statusText() const { return status_->text(); }
QString MacOSTemplateLibraryPage::statusSelection() const { return statusName_->text(); }

// Replaces everything in the row except the kept grid, so pointers from sidebar() and preview()
// hold only until the next call. The order matters: note the focus, take down the old parts, add
// the new ones, show them, lay out, then restore the focus.
void MacOSTemplateLibraryPage::rebuild() {
    const TemplateListState& state = container_.read(templateProvider);
    const TemplateFilter& filter = container_.read(templateFilterProvider);
    const auto* all = state.valueOrNull();
    // Counts the provider's list, not the search result: with 12 templates of which 3 match the
    // search, the bar still says "12 templates".
    const size_t count = state.hasError() || state.isLoading() || !all ? 0 : all->size();
    // Only sport and the two flags count as filters here; the activity of the tab and the search
    // text do not add the suffix.
    const bool filtered = filter.sport || filter.showPublicOnly || filter.showSystemOnly;
    // One template gives "1 template", none gives "0 templates", and three with a sport chosen
    // give "3 templates (filtered)".
    status_->setText(QString::number(count) + QStringLiteral(" template") + (count == 1 ? QString() : QStringLiteral("s")) +
                     (filtered ? QStringLiteral(" (filtered)") : QString()));
    statusName_->setText(selected_ ? selected_->name : QString());

    // Noted before the old parts are hidden, because hiding a focused widget takes the focus away
    // from it.
    const bool hadFocus = row_->isAncestorOf(QApplication::focusWidget());
    const bool gridFocus = grid_ && grid_->hasFocus();
    auto* rh = static_cast<QHBoxLayout*>(row_->layout());
    // The row is laid out once with all its new parts, so that the grid keeps its width and place.
    rh->setEnabled(false);
    // takeAt() hands over the layout item but not its widget, so the two are freed separately. The
    // widget goes by deleteLater() because this call may come from one of its own signals, such as
    // a click on Retry, and that handler must be able to return.
    while (QLayoutItem* item = rh->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != keptGrid_) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Cleared so that the accessors do not hand out widgets that are waiting to be deleted.
    sidebar_ = nullptr;
    grid_ = nullptr;
    preview_ = nullptr;
    main_ = nullptr;
    emptyTitle_.clear();

    // The window's width decides, not the page's own. resizeEvent() must measure in the same way,
    // since it compares its result with the two flags set here.
    const int w = window() ? window()->width() : width();
    wide_ = w >= KvLook::of(this).breakpoints.medium;
    previewRoom_ = w >= KvLook::of(this).breakpoints.narrow;
    if (wide_) {
        sidebar_ = new MacOSTemplateSidebar(filter.sport, filter.showPublicOnly, filter.showSystemOnly, row_);
        connect(sidebar_, &MacOSTemplateSidebar::sportSelected, this,
                [this](std::optional<QString> sport) { container_.notifier(templateFilterProvider).setSport(std::move(sport)); });
        connect(sidebar_, &MacOSTemplateSidebar::publicOnlyChanged, this,
                [this](bool on) { container_.notifier(templateFilterProvider).setShowPublicOnly(on); });
        connect(sidebar_, &MacOSTemplateSidebar::systemOnlyChanged, this,
                [this](bool on) { container_.notifier(templateFilterProvider).setShowSystemOnly(on); });
        connect(sidebar_, &MacOSTemplateSidebar::resetRequested, this, [this] { container_.notifier(templateFilterProvider).reset(); });
        rh->addWidget(sidebar_);
    }

    // Loading is tested before error and value, so a reload that still holds old data shows the
    // spinner.
    if (state.isLoading()) {
        content_ = Content::loading;
        main_ = new QWidget(row_);
        auto* mv = new QVBoxLayout(main_);
        mv->addStretch(1);
        mv->addWidget(new KvSpinner(28, 2.5, main_), 0, Qt::AlignCenter);
        mv->addStretch(1);
        // Emptied here and in the error case, so that shownTemplates() does not report cards that
        // are no longer on screen.
        shown_.clear();
    } else if (state.hasError()) {
        content_ = Content::error;
        auto* retry = templateLibraryButton(TemplateButtonKind::primary, QStringLiteral("Retry"), DesktopIcons::refresh());
        connect(retry, &KvButtonBase::tapped, this, [this] { spawn(templateRefresh(&container_), "MacOSTemplateLibraryPage.refresh"); });
        EmptyState::Options o;
        o.icon = DesktopIcons::warning();
        o.title = QStringLiteral("Unable to load templates");
        o.action = retry;
        o.tone = EmptyStateTone::warning;
        main_ = new EmptyState(QStringLiteral("Please try again"), o, row_);
        main_->setObjectName(QStringLiteral("templateErrorPane"));
        shown_.clear();
    } else {
        // A state that is neither loading nor failed but has no value is treated as an empty list.
        shown_ = searchTemplates(all ? *all : std::vector<SessionTemplateModel>{}, search_);
        // Reached both when there are no templates and when the search matches none.
        if (shown_.empty()) {
            content_ = Content::empty;
            // Without an activity in the filter the title reads "No Session Templates".
            const QString activity = filter.activity ? templateCapitalized(*filter.activity) : QStringLiteral("Session");
            emptyTitle_ = QStringLiteral("No ") + activity + QStringLiteral(" Templates");
            auto* createButton =
                templateLibraryButton(TemplateButtonKind::primary, QStringLiteral("Create Template"), DesktopIcons::add());
            connect(createButton, &KvButtonBase::tapped, this, [this] { startCreate(container_.read(templateFilterProvider).activity); });
            EmptyState::Options o;
            o.icon = DesktopIcons::document();
            o.title = emptyTitle_;
            o.action = createButton;
            main_ = new EmptyState(QStringLiteral("Create templates to quickly set up") + QChar::LineSeparator +
                                       QStringLiteral("future sessions with pre-defined drills."),
                                   o, row_);
            main_->setObjectName(QStringLiteral("templateEmptyState"));
        } else {
            content_ = Content::grid;
            // The grid is made on first need, and its signals are connected only in this block.
            // Connecting them on each rebuild would make one click run its handler several times.
            if (!keptGrid_) {
                keptGrid_ = new MacOSTemplateGrid(shown_, selected_, row_);
                // In select mode a single click starts a session straight away and leaves the
                // selection alone; otherwise it only selects.
                connect(keptGrid_, &MacOSTemplateGrid::templateClicked, this, [this](const SessionTemplateModel& t) {
                    if (selectMode_) spawn(createSessionFromTemplate(t), "MacOSTemplateLibraryPage.createSession");
                    else selectTemplate(t);
                });
                connect(keptGrid_, &MacOSTemplateGrid::templateDoubleClicked, this,
                        [this](const SessionTemplateModel& t) { spawn(showDetails(t), "MacOSTemplateLibraryPage.details"); });
                connect(keptGrid_, &MacOSTemplateGrid::templateMenuRequested, this,
                        [this](const SessionTemplateModel& t, QPoint at) { openContextMenu(t, at); });
                connect(keptGrid_, &MacOSTemplateGrid::currentTemplateMoved, this, [this](const SessionTemplateModel& t) { selectTemplate(t); });
            }
            // Selections and reloads change the grid's cards; the grid and its place stay.
            keptGrid_->setTemplates(shown_, selected_);
            // grid_ is set only while the grid is the main pane, so it also tells the code below
            // whether to show the grid and give it the focus.
            grid_ = keptGrid_;
            main_ = grid_;
        }
    }
    rh->addWidget(main_, 1);
    // Outside the grid state the kept grid is still a child of row_ but not in its layout, so it
    // must be hidden or it would lie over the other content.
    if (keptGrid_) keptGrid_->setVisible(grid_ != nullptr);

    // In a narrow window only the panel is left out. The selection stays, so the preview returns
    // when the window grows past the breakpoint.
    if (selected_ && previewRoom_) {
        // The handlers capture this copy, so the buttons act on the template the panel shows,
        // whatever happens to selected_ meanwhile.
        const SessionTemplateModel t = *selected_;
        preview_ = new MacOSTemplatePreviewPanel(t, row_);
        connect(preview_, &MacOSTemplatePreviewPanel::useTapped, this, [this, t] { spawn(createSessionFromTemplate(t), "MacOSTemplateLibraryPage.createSession"); });
        connect(preview_, &MacOSTemplatePreviewPanel::duplicateTapped, this, [this, t] { spawn(duplicateTemplate(t), "MacOSTemplateLibraryPage.duplicate"); });
        connect(preview_, &MacOSTemplatePreviewPanel::editTapped, this, [this, t] { spawn(editTemplate(t), "MacOSTemplateLibraryPage.edit"); });
        connect(preview_, &MacOSTemplatePreviewPanel::deleteTapped, this, [this, t] { spawn(deleteTemplate(t), "MacOSTemplateLibraryPage.delete"); });
        preview_->setFixedWidth(320);
        rh->addWidget(preview_);
    }
    // Widgets added to a visible parent are not visible at once, and a layout skips hidden ones,
    // so they are shown before it is activated. If the row is hidden, they appear along with it.
    if (row_->isVisible())
        for (QWidget* part : {static_cast<QWidget*>(sidebar_), main_, static_cast<QWidget*>(preview_)})
            if (part) part->show();
    // The layout was switched off during the swap; enabling and activating it here places all
    // parts in one pass.
    rh->setEnabled(true);
    rh->activate();
    // The focus goes back to the grid if it had it and still shows, else to the page if it was
    // somewhere in the row. The toolbar lies outside the row, so typing in the search field is not
    // interrupted by the rebuild that each change causes.
    if (gridFocus && grid_) grid_->setFocus(Qt::OtherFocusReason);
    else if (hadFocus) setFocus();
}

void MacOSTemplateLibraryPage::startCreate(std::optional<QString> activity) { spawn(create(std::move(activity)), "MacOSTemplateLibraryPage.create"); }

QCoro::Task<void> MacOSTemplateLibraryPage::create(std::optional<QString> activity) {
    QPointer<MacOSTemplateLibraryPage> self(this);
    // With no activity given, the open tab decides: tab 0 gives training, any other gives match.
    const QString chosen = activity.value_or(tab_ == 0 ? QStringLiteral("training") : QStringLiteral("match"));
    const std::optional<QString> sport = container_.read(templateFilterProvider).sport;
    const std::optional<QString> id = co_await CreateTemplateSheet::show(this, chosen, sport);
    // Stops if the page has gone or the sheet closed without an id.
    if (!self || !id) co_return;
    self->selectById(*id);
}

// The template is passed by value, here and in the other coroutines, because the caller's object
// may be gone by the time the wait ends.
QCoro::Task<void> MacOSTemplateLibraryPage::editTemplate(SessionTemplateModel t) {
    QPointer<MacOSTemplateLibraryPage> self(this);
    const std::optional<QString> id = co_await CreateTemplateSheet::showEdit(this, t);
    if (!self || !id) co_return;
    // Selecting by id fetches the edited template from the list; the copy in selected_ would still
    // show the old values.
    self->selectById(*id);
}

// A failure is kept as text and reported after the wait, once it is known that the page still
// exists to show it.
QCoro::Task<void> MacOSTemplateLibraryPage::duplicateTemplate(SessionTemplateModel t) {
    QPointer<MacOSTemplateLibraryPage> self(this);
    ProviderContainer* container = &container_;
    const QString id = t.id.value_or(QString());
    std::optional<QString> failure;
    try {
        co_await container->notifier(templateProvider).duplicateTemplate(id);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!self) co_return;
    if (failure) templateSnack(self, QStringLiteral("Error duplicating template: ") + *failure, SnackbarType::error);
    else templateSnack(self, QStringLiteral("Duplicated \"") + t.name + QStringLiteral("\""), SnackbarType::success);
}

QCoro::Task<void> MacOSTemplateLibraryPage::deleteTemplate(SessionTemplateModel t) {
    QPointer<MacOSTemplateLibraryPage> self(this);
    ProviderContainer* container = &container_;
    KvConfirmQuestion question{.title = QStringLiteral("Delete Template"),
                               .text = QStringLiteral("Are you sure you want to delete \"") + t.name + QStringLiteral("\"?"),
                               .confirm = QStringLiteral("Delete"),
                               .objectName = QStringLiteral("deleteTemplateDialog"),
                               .cancel = QStringLiteral("Cancel")};
    // The local shared pointer keeps the desktop object alive while the question is open.
    const std::shared_ptr<KvDesktop> desktop = desktopOf(container_);
    const bool answer = co_await desktop->confirm(this, std::move(question));
    // Nothing has been changed up to this point, so a refusal or a closed page simply ends the
    // task.
    if (!self || !answer) co_return;
    const QString id = t.id.value_or(QString());
    std::optional<QString> failure;
    try {
        co_await container->notifier(templateProvider).deleteTemplate(id);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!self) co_return;
    if (failure) {
        templateSnack(self, QStringLiteral("Error deleting template: ") + *failure, SnackbarType::error);
        co_return;
    }
    // The user may have selected another template during the wait, so the selection is cleared
    // only if it is still the deleted one. Without this, its preview would remain, since selected_
    // is a copy.
    if (self->selected_ && self->selected_->id == t.id) self->selectTemplate(std::nullopt);
    templateSnack(self, QStringLiteral("Deleted \"") + t.name + QStringLiteral("\""), SnackbarType::success);
}

// Needs a template id and a signed-in user with an id; each missing one ends the task with a
// message before any request. Then it shows progress, waits, and either reports the failure or
// leaves the page.
QCoro::Task<void> MacOSTemplateLibraryPage::createSessionFromTemplate(SessionTemplateModel t) {
    QPointer<MacOSTemplateLibraryPage> self(this);
    if (!t.id) {
        templateSnack(this, QStringLiteral("This template is missing an id and cannot be used."), SnackbarType::error);
        co_return;
    }
    const std::optional<UserModel> user = container_.read(userStateProvider);
    if (!user || !user->id) {
        templateSnack(this, QStringLiteral("User not authenticated"), SnackbarType::error);
        co_return;
    }
    templateSnack(this, QStringLiteral("Creating session from \"") + t.name + QStringLiteral("\"") + QChar(0x2026), SnackbarType::info);
    // Everything needed for the request is copied to locals first, so that nothing is read from
    // the page while the request runs.
    ProviderContainer* container = &container_;
    const QString templateId = *t.id;
    const QString userId = *user->id;
    const std::optional<QString> teamId = teamId_;
    std::optional<SessionModel> session;
    std::optional<QString> failure;
    try {
        // The "kv::" is needed: without it the name would find this member function instead of the
        // free function.
        session = co_await kv::createSessionFromTemplate(container, templateId, userId, teamId);
    } catch (const std::exception& e) {
        failure = userErrorText(e);
    }
    if (!self) co_return;
    // The progress message is taken down before either outcome is announced.
    templateHideSnack(self);
    if (failure) {
        templateSnack(self, QStringLiteral("Failed to create session: ") + *failure, SnackbarType::error);
        co_return;
    }
    // session holds a value here, because a failure has already returned above.
    templateSnack(self, QStringLiteral("Session created: ") + session->name.value_or(QString()), SnackbarType::success);
    // The navigator is not owned by the page. Taking the reference first means the page is not
    // touched again once navigation starts, which may remove it.
    KvNavigator& navigation = self->navigation_;
    if (session->id) {
        navigation.replace(paths::sessionDetails(*session->id));
    } else {
        navigation.backOr(paths::home());
    }
}

// Collects the text lines first and skips a missing or empty description and a missing duration; a
// missing drill list counts as 0 drills.
QCoro::Task<void> MacOSTemplateLibraryPage::showDetails(SessionTemplateModel t) {
    QPointer<MacOSTemplateLibraryPage> self(this);
    QStringList lines;
    if (t.description && !t.description->isEmpty()) lines << *t.description;
    lines << QStringLiteral("Sport: ") + templateCapitalized(t.sport);
    lines << QStringLiteral("Activity: ") + templateCapitalized(t.activity);
    lines << QStringLiteral("Drills: ") + QString::number(t.templateDrills ? t.templateDrills->size() : 0);
    if (t.expectedDurationMinutes) lines << QStringLiteral("Duration: ") + QString::number(*t.expectedDurationMinutes) + QStringLiteral(" min");
    auto* content = new QWidget;
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(6);
    for (const QString& line : lines) {
        auto* l = KvLabel::wrapping(line, KvTheme::sansStyle({.fontSize = 13, .height = 1.4}), KvColor::ink, content);
        l->setReadableOn(KvColor::surface);
        cv->addWidget(l);
    }
    KvDialog::Options options;
    options.width = 420;
    options.primary = KvDialogAction{.label = QStringLiteral("Use Template")};
    options.secondary = KvDialogAction{.label = QStringLiteral("Close")};
    auto* dialog = new KvDialog(t.name, KvDialog::body(content), options);
    dialog->setObjectName(QStringLiteral("templateDetailsDialog"));
    dialog->answerWithButtons();
    const std::optional<bool> use = co_await dialog->show<bool>(this);
    // A dialog closed without an answer counts as "Close".
    if (!self || !use.value_or(false)) co_return;
    co_await self->createSessionFromTemplate(t);
}

// The page owns the returned menu, and the next call replaces it, so callers should not keep the
// pointer.
QMenu* MacOSTemplateLibraryPage::openContextMenu(const SessionTemplateModel& t, QPoint globalPosition) {
    if (menu_) menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("templateContextMenu"));
    QPointer<MacOSTemplateLibraryPage> self(this);
    const KvTokens& tk = tokens();
    auto add = [&](const QString& label, const char* value, std::function<void()> run, const KvIcon& icon, const QColor& color) {
        QAction* a = menu_->addAction(kvMenuIcon(icon, color), label);
        a->setData(QString::fromLatin1(value));
        // The actions capture the page as a plain pointer, so self is tested before they run.
        connect(a, &QAction::triggered, this, [self, run = std::move(run)] {
            if (self) run();
        });
    };
    // The entries run after this function has returned, when the reference t may no longer be
    // valid, so they capture a copy.
    const SessionTemplateModel copy = t;
    add(QStringLiteral("Use Template"), "use", [this, copy] { spawn(createSessionFromTemplate(copy), "MacOSTemplateLibraryPage.createSession"); },
        DesktopIcons::play(), tk.accent);
    add(QStringLiteral("View Details"), "view", [this, copy] { spawn(showDetails(copy), "MacOSTemplateLibraryPage.details"); },
        DesktopIcons::eye(), tk.inkMuted);
    menu_->addSeparator();
    // System templates get neither Edit nor Delete, so their menu holds Use Template, View Details
    // and Duplicate.
    if (!t.isSystemTemplate) add(QStringLiteral("Edit"), "edit", [this, copy] { spawn(editTemplate(copy), "MacOSTemplateLibraryPage.edit"); },
                                   DesktopIcons::edit(), tk.inkMuted);
    add(QStringLiteral("Duplicate"), "duplicate", [this, copy] { spawn(duplicateTemplate(copy), "MacOSTemplateLibraryPage.duplicate"); },
        DesktopIcons::copy(), tk.inkMuted);
    if (!t.isSystemTemplate) {
        menu_->addSeparator();
        add(QStringLiteral("Delete"), "delete", [this, copy] { spawn(deleteTemplate(copy), "MacOSTemplateLibraryPage.delete"); },
            DesktopIcons::delete_(), tk.red);
    }
    // popup() returns at once, unlike exec(), so the caller receives the menu while it is open.
    menu_->popup(globalPosition);
    return menu_;
}

void MacOSTemplateLibraryPage::keyPressEvent(QKeyEvent* e) {
    // Repeats from a held key are refused; otherwise holding the duplicate shortcut would start
    // one copy after another.
    if (e->isAutoRepeat()) {
        e->ignore();
        return;
    }
    const auto* all = list();
    // With no templates loaded, or none in the list, all shortcuts are off, including the one for
    // a new template.
    if (!all || all->empty() || container_.read(templateProvider).hasError()) {
        e->ignore();
        return;
    }
    // The comparison is exact, so Meta with Shift and N does not open the sheet.
    const bool meta = e->modifiers() == Qt::MetaModifier;
    // True with no modifier at all or with just the keypad flag, which Qt sets by itself for some
    // keys.
    const bool plain = !(e->modifiers() & ~Qt::KeypadModifier);
    if (e->key() == Qt::Key_Escape && selected_) {
        selectTemplate(std::nullopt);
    } else if (e->key() == Qt::Key_Return && plain && selected_) {
        if (selectMode_) spawn(createSessionFromTemplate(*selected_), "MacOSTemplateLibraryPage.createSession");
        else spawn(showDetails(*selected_), "MacOSTemplateLibraryPage.details");
    } else if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && selected_ && !selected_->isSystemTemplate) {
        // No question is asked here, since deleteTemplate() asks before it deletes. For a system
        // template the key falls through to the last branch.
        spawn(deleteTemplate(*selected_), "MacOSTemplateLibraryPage.delete");
    } else if (e->key() == Qt::Key_N && meta) {
        startCreate(container_.read(templateFilterProvider).activity);
    } else if (e->key() == Qt::Key_D && meta && selected_) {
        spawn(duplicateTemplate(*selected_), "MacOSTemplateLibraryPage.duplicate");
    } else {
        // An ignored key event travels on to the parent widget, so keys without a use here, such
        // as Escape with nothing selected, remain available to it.
        e->ignore();
        return;
    }
    e->accept();
}

void MacOSTemplateLibraryPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    const int w = window() ? window()->width() : width();
    const KvLook::Breakpoints& at = KvLook::of(this).breakpoints;
    // Rebuilds only when the width crosses a breakpoint, not on each step of a drag. With the
    // medium breakpoint at M, going from M+1 to M changes nothing, while M-1 drops the sidebar.
    // rebuild() stores the new flags, so the next resize on the same side does nothing.
    if ((w >= at.medium) != wide_ || (w >= at.narrow) != previewRoom_) rebuild();
}

// The page may have been built before it was placed in its window, so the width that chooses the
// layout is measured again. The focus then goes to the page so that its keys work at once.
void MacOSTemplateLibraryPage::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    rebuild();
    setFocus();
}

void MacOSTemplateLibraryPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
