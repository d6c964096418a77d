/*
 * Runs the page that creates a session: basic details, an optional template step and a review,
 * beside a sidebar of steps and a preview of the chosen template. The setters keep a value in the
 * page, write it to the draft in createSessionStateProvider and call refresh(), which redraws the
 * page from its members; the template choice stays in the page alone. createSession() sends the
 * draft, not the widgets' contents, so a new field must reach the draft as well as the member. The
 * pickers and the submit are coroutines that can outlast the page.
 */
#include "app/pages/sessions/desktop/macos_create_session_page.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_icon_view.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_input_box.h"
#include "app/components/kv_label.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_badge.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/create_session_parts.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/auth_providers.h"
#include "app/providers/display_preferences.h"
#include "app/providers/feature_flags.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/providers/templates/template_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

QString cspLongDate(const DateTime& d) { return formatDate(d, DateForm::longForm); }

// Takes the guarded pointer by value, so the coroutine frame holds its own copy and can tell
// whether the page still exists when the body runs.
QCoro::Task<void> cspCreate(QPointer<MacOSCreateSessionPage> page) {
    if (page) co_await page->createSession();
}

} // namespace

// Takes the calendar day from the date in local time and the clock time from `time`, without its
// seconds. The conversion comes first because a UTC value can fall on another day: 23:30 UTC is
// 01:30 the next day at UTC+2, so with 09:45 the result is 09:45 on that next day.
DateTime combineDateAndTime(const DateTime& date, QTime time) {
    const DateTime l = date.toLocal();
    return DateTime::local(l.year(), l.month(), l.day(), time.hour(), time.minute());
}

// The labels as the chips show them. setSport() stores them in lower case ("Rugby" becomes
// "rugby"), so compare them with sport_ without regard to case. The list is built once, and the
// reference stays valid.
const QStringList& MacOSCreateSessionPage::sportChoices() {
    static const QStringList s = {QStringLiteral("Rugby"), QStringLiteral("Soccer"), QStringLiteral("Hockey"),
                                  QStringLiteral("Netball"), QStringLiteral("Cricket")};
    return s;
}

MacOSCreateSessionPage::MacOSCreateSessionPage(ProviderContainer& container, KvNavigator& navigation,
                                               std::optional<QString> teamId, std::optional<QString> sport, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), teamId_(std::move(teamId)),
      sportArgument_(std::move(sport)) {
    setObjectName(QStringLiteral("MacOSCreateSessionPage"));
    // An empty id counts as no team, so the rest of the page need only test whether teamId_ holds
    // a value.
    if (teamId_ && teamId_->isEmpty()) teamId_.reset();
    sport_ = sportArgument_.value_or(QString());
    const int pad = spacing();

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Sidebar.
    sidebar_ = new QWidget(this);
    sidebar_->setFixedWidth(220);
    // The title, the step label and the spacing below fill the first three places of this layout.
    // rebuildSidebar() inserts the step items from index 3, so an entry added or removed here must
    // change that number too.
    sidebarColumn_ = new QVBoxLayout(sidebar_);
    sidebarColumn_->setContentsMargins(12, pad, 12, pad);
    sidebarColumn_->setSpacing(6);
    sidebarColumn_->addWidget(createSessionText(QStringLiteral("New Session"), createSessionSans(18, 700), KvColor::ink, KvColor::surface, sidebar_));
    stepLabel_ = createSessionText(QString(), createSessionSans(12), KvColor::inkMuted, KvColor::surface, sidebar_);
    stepLabel_->setObjectName(QStringLiteral("stepText"));
    sidebarColumn_->addWidget(stepLabel_);
    sidebarColumn_->addSpacing(12);
    root->addWidget(sidebar_);
    root->addWidget(new CreateSessionRule(true, this));

    // Centre: toolbar and steps.
    auto* centre = new QWidget(this);
    auto* cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    auto* toolbar = new QWidget(centre);
    toolbar->setFixedHeight(KvLook::of(this).toolbarHeight);
    auto* th = new QHBoxLayout(toolbar);
    th->setContentsMargins(pad, 0, pad, 0);
    cancel_ = new CreateSessionButton(QStringLiteral("Cancel"), CreateSessionButton::Kind::text, toolbar, DesktopIcons::close());
    connect(cancel_, &KvButtonBase::tapped, this, [this] { cancel(); });
    th->addWidget(cancel_);
    th->addStretch(1);
    th->addWidget(createSessionText(QStringLiteral("Create Session"), createSessionSans(15, 700), KvColor::ink, KvColor::surface, toolbar));
    th->addStretch(1);
    create_ = new CreateSessionButton(QStringLiteral("Create"), CreateSessionButton::Kind::primary, toolbar);
    QPointer<MacOSCreateSessionPage> self(this);
    // The tap hands over the guarded pointer rather than `this`, as the submit goes on after the
    // handler has returned.
    connect(create_, &KvButtonBase::tapped, this, [self] { spawn(cspCreate(self), "MacOSCreateSessionPage.create"); });
    th->addWidget(create_);
    cv->addWidget(toolbar);
    cv->addWidget(new CreateSessionRule(false, centre));

    steps_ = new QStackedWidget(centre);
    // Puts a step's content in its own scrolling column and appends it to steps_ and its
    // navigation slot to navSlots_. Both are indexed by step_, so the calls below must come in
    // step order: 0 basic info, 1 template, 2 review.
    auto wrap = [this, pad](QWidget* content) {
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(pad, pad, pad, pad);
        v->setSpacing(0);
        v->addWidget(content);
        // Back and Continue end the column of the step shown.
        QWidget* navSlot = new KvFormSlot(column);
        navSlot->layout()->setContentsMargins(0, 2 * pad, 0, 0);
        navSlots_ << navSlot;
        v->addWidget(navSlot);
        v->addStretch(1);
        auto* area = new KvScrollArea(new KvPageWidth(column, 600), Qt::Vertical);
        steps_->addWidget(area);
    };
    wrap(buildBasicInfo());
    // The template step is built even when templates are switched off, so that the review keeps
    // index 2; goToStep() refuses step 1 in that case.
    auto* templateStep = new QWidget;
    auto* tv = new QVBoxLayout(templateStep);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(6);
    tv->addWidget(createSessionText(QStringLiteral("Session Template"), createSessionSans(20, 700), KvColor::ink, KvColor::surface, templateStep));
    tv->addWidget(createSessionText(QStringLiteral("Optionally start with a pre-defined session structure"), createSessionSans(13), KvColor::inkMuted,
                          KvColor::surface, templateStep));
    tv->addSpacing(pad);
    // Left empty here: rebuildTemplateStep() fills it while step 1 is shown and empties it
    // otherwise.
    templateSlot_ = new KvFormSlot(templateStep);
    tv->addWidget(templateSlot_);
    wrap(templateStep);
    auto* reviewStep = new QWidget;
    auto* rv = new QVBoxLayout(reviewStep);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(6);
    rv->addWidget(createSessionText(QStringLiteral("Review & Create"), createSessionSans(20, 700), KvColor::ink, KvColor::surface, reviewStep));
    rv->addWidget(createSessionText(QStringLiteral("Review your session details before creating"), createSessionSans(13), KvColor::inkMuted,
                          KvColor::surface, reviewStep));
    rv->addSpacing(pad);
    // Filled by rebuildReview() on step 2 only.
    reviewSlot_ = new KvFormSlot(reviewStep);
    rv->addWidget(reviewSlot_);
    wrap(reviewStep);
    cv->addWidget(steps_, 1);

    // Back and Continue.
    navBar_ = new QWidget(centre);
    // There is a single bar for the three steps. It starts under the centre column and
    // refreshNav() moves it into the slot of the step shown.
    auto* nav = new QHBoxLayout(navBar_);
    nav->setContentsMargins(0, 0, 0, 0);
    back_ = new CreateSessionButton(QStringLiteral("Back"), CreateSessionButton::Kind::secondary, navBar_, DesktopIcons::chevronLeft());
    // Without templates, the step before the review is step 0. Plain subtraction would ask for
    // step 1, which goToStep() refuses, and the button would do nothing.
    connect(back_, &KvButtonBase::tapped, this, [this] {
        if (step_ == 2 && !templatesEnabled()) goToStep(0);
        else goToStep(step_ - 1);
    });
    nav->addWidget(back_);
    // Takes Back's place on the first step, where Back is hidden, and keeps the row at least 36
    // high.
    backSpacer_ = new QWidget(navBar_);
    backSpacer_->setFixedSize(1, 36);
    nav->addWidget(backSpacer_);
    nav->addStretch(1);
    continue_ = new CreateSessionButton(QStringLiteral("Continue"), CreateSessionButton::Kind::primary, navBar_, std::nullopt, DesktopIcons::chevronRight());
    // The same jump forwards: without templates step 0 leads straight to step 2.
    connect(continue_, &KvButtonBase::tapped, this, [this] {
        if (step_ == 0 && !templatesEnabled()) goToStep(2);
        else goToStep(step_ + 1);
    });
    nav->addWidget(continue_);
    root->addWidget(centre, 1);

    // Preview.
    previewSlot_ = new KvFormSlot(this);
    previewSlot_->setFixedWidth(301);
    root->addWidget(previewSlot_);

    // Nothing is done on a change, since the page's own setters call refresh() after writing to
    // the draft. The subscription lasts until the destructor closes it.
    watches_.push_back(container_.listen(createSessionStateProvider, [](const SessionModel&) {}));
    // The flag can change while the page is open, and it alters the sidebar, the step count and
    // which steps can be reached.
    watches_.push_back(container_.listen(templatesEnabledProvider, [this](const bool&) { refresh(); }));
    // Installed on the application so that Escape is seen whichever widget of the window has the
    // focus; eventFilter() narrows it down.
    qApp->installEventFilter(this);
    // Must follow the building of the widgets above: refresh() uses the name field, the selectors,
    // the slots and the navigation bar without checking them for null.
    refresh();
    // Runs once control is back in the event loop, after the constructor has returned. With the
    // page as context object, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { runStartUp(); });
}

// The listeners capture the page, so they are closed, and the application filter removed, while
// its members still exist.
MacOSCreateSessionPage::~MacOSCreateSessionPage() {
    qApp->removeEventFilter(this);
    templatesWatch_.close();
    for (auto& w : watches_) w.close();
}

int MacOSCreateSessionPage::spacing() const { return KvLook::of(this).spacing; }

bool MacOSCreateSessionPage::templatesEnabled() const { return container_.read(templatesEnabledProvider); }

// Builds the first step once. Later changes go through refresh(), which updates the name box, the
// activity buttons and the two selectors in place and rebuilds only the content of sportSlot_. The
// widgets kept in members here are what it works on.
QWidget* MacOSCreateSessionPage::buildBasicInfo() {
    const int pad = spacing();
    auto* w = new QWidget;
    KvFormBuilder form(w, {}, 8);
    form.add(createSessionText(QStringLiteral("Basic Information"), createSessionSans(20, 700), KvColor::ink, KvColor::surface, w));
    form.add(createSessionText(QStringLiteral("Enter the essential details for your session"), createSessionSans(13), KvColor::inkMuted,
                               KvColor::surface, w));
    form.gap(pad - 8);

    // Name.
    form.add(createSessionRequiredLabel(QStringLiteral("Session Name"), w));
    auto* box = new KvInputBox(w);
    box->setFill(KvColor::raised);
    box->setFixedHeight(42);
    auto* bh = new QHBoxLayout(box);
    bh->setContentsMargins(12, 0, 12, 0);
    nameEdit_ = new QLineEdit(box);
    nameEdit_->setObjectName(QStringLiteral("sessionName"));
    nameEdit_->setPlaceholderText(QStringLiteral("e.g., Morning Training"));
    nameEdit_->setFont(fontFor(createSessionSans(14)));
    KvFieldStyle::styleEditor(nameEdit_, tokens(), tokens().ink, tokens().raised);
    nameEdit_->installEventFilter(this);
    bh->addWidget(nameEdit_);
    nameBox_ = box;
    // textChanged also fires when the text is set from code, so the draft follows the field in
    // that case too. The refresh shows or hides the "Required" note and switches Continue as the
    // name becomes empty or not.
    connect(nameEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        container_.notifier(createSessionStateProvider).setName(text);
        refresh();
    });
    form.add(box);
    nameRequired_ = createSessionText(QStringLiteral("Required"), createSessionSans(11, 500), KvColor::red, KvColor::surface, w);
    nameRequired_->setObjectName(QStringLiteral("nameRequired"));
    form.add(nameRequired_).gap(pad - 8);

    // Activity.
    form.add(createSessionRequiredLabel(QStringLiteral("Activity Type"), w));
    for (const auto& [label, value] : {std::pair{QStringLiteral("Training"), QStringLiteral("training")},
                                       std::pair{QStringLiteral("Match"), QStringLiteral("match")}}) {
        auto* b = createSessionChoice(label, false, false, CreateSessionLook::page, w);
        // refresh() compares this property with activity_ to mark the selected button, so it must
        // hold the stored value ("match"), not the label ("Match").
        b->setProperty("activity", value);
        const QString chosen = value;
        connect(b, &KvButtonBase::tapped, this, [this, chosen] { setActivity(chosen); });
        segments_ << b;
    }
    // Relies on the loop above having made exactly two buttons.
    form.row({{segments_[0], 1}, {segments_[1], 1}}, 8);

    // Team and sport.
    if (!teamId_) {
        teamPicker_ = new CreateSessionTeamPicker(container_, pickedTeamId_,
                                                  [this](const std::optional<TeamModel>& team) { pickTeam(team); }, w);
        form.gap(pad - 8).add(teamPicker_);
    }
    // Only the place is reserved here; rebuildSport() puts the chips in or hides the slot when a
    // team decides the sport.
    sportSlot_ = form.slot();

    // Date and time.
    form.gap(pad - 8).add(createSessionRequiredLabel(QStringLiteral("Session Date"), w));
    auto* date = createSessionSelector(QStringLiteral("sessionDate"), DesktopIcons::calendar(), w);
    connect(date, &KvButtonBase::tapped, this, [this] { spawn(pickDate(), "MacOSCreateSessionPage.pickDate"); });
    // refresh() casts this and timeSelector_ to KvTileButton, so both must keep coming from
    // createSessionSelector().
    dateSelector_ = date;
    form.add(date).gap(pad - 8);
    auto* timeLabel = new QWidget(w);
    auto* tl = new QHBoxLayout(timeLabel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(6);
    tl->addWidget(createSessionText(QStringLiteral("Session Time"), createSessionSans(13, 600), KvColor::ink, KvColor::surface, timeLabel));
    tl->addWidget(createSessionText(QStringLiteral("(optional)"), createSessionSans(12), KvColor::inkMuted, KvColor::surface, timeLabel));
    tl->addStretch(1);
    form.add(timeLabel);
    // The last argument is the clear action: it takes the time away again through setTime(). The
    // date selector is given none, as a date is required.
    auto* time = createSessionSelector(QStringLiteral("sessionTime"), DesktopIcons::clock(), w, [this] { setTime(std::nullopt); });
    connect(time, &KvButtonBase::tapped, this, [this] { spawn(pickTime(), "MacOSCreateSessionPage.pickTime"); });
    timeSelector_ = time;
    form.add(time);
    return w;
}

// ---- state ------------------------------------------------------------------------------------

bool MacOSCreateSessionPage::firstStepComplete() const {
    // The four required values; the time is optional and does not count. refreshNav() uses this to
    // switch Continue, and rebuildSidebar() to decide whether the later steps can be tapped.
    return !nameEdit_->text().isEmpty() && activity_.has_value() && !sport_.isEmpty() && date_.has_value();
}

QString MacOSCreateSessionPage::stepText() const {
    // step_ keeps its fixed number, while the text counts the steps shown. Without templates the
    // review is step_ 2 but reads "Step 2"; with them it is 2 + 1, so "Step 3".
    const int ordinal = step_ == 2 && !templatesEnabled() ? 2 : step_ + 1;
    return QStringLiteral("Step ") + QString::number(ordinal) + QStringLiteral(" of ") + QString::number(stepCount());
}

// Ignores a step outside 0 to 2, and step 1 when templates are off. It does not ask whether the
// first step is complete: the sidebar items and the state of Continue see to that, so a new caller
// must check it too.
void MacOSCreateSessionPage::goToStep(int step) {
    if (step < 0 || step > 2) return;
    if (step == 1 && !templatesEnabled()) return;
    step_ = step;
    refresh();
}

// Null when the step has no item, as for step 1 without templates. Each refresh() replaces the
// items, so the pointer must not be kept across one.
KvButtonBase* MacOSCreateSessionPage::stepItem(int step) const {
    for (KvButtonBase* b : stepItems_)
        if (b->property("step").toInt() == step) return b;
    return nullptr;
}

void MacOSCreateSessionPage::setActivity(const QString& activity) {
    activity_ = activity;
    container_.notifier(createSessionStateProvider).setActivity(activity);
    refresh();
}

// Stores the lower-case form in both the page and the draft, so a chip's "Hockey" is kept as
// "hockey".
void MacOSCreateSessionPage::setSport(const QString& sport) {
    sport_ = sport.toLower();
    container_.notifier(createSessionStateProvider).setSport(sport_);
    refresh();
}

void MacOSCreateSessionPage::pickTeam(const std::optional<TeamModel>& team) {
    // A sport returned for the team goes through setSport(), which refreshes by itself; without
    // one the refresh is still needed, because pickedTeamId_ decides whether the sport chips are
    // shown.
    if (const std::optional<QString> sport = takePickedTeam(teamPicker_, team, pickedTeamId_)) {
        setSport(*sport);
        return;
    }
    refresh();
}

void MacOSCreateSessionPage::setDate(DateTime date) {
    date_ = date;
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    state.setDate(date);
    // A time already chosen is carried over to the new day. This also covers a time picked before
    // any date, which setTime() could only keep in time_: with 14:30 waiting there, choosing a day
    // sets the start to 14:30 on that day.
    if (time_) state.setStart(combineDateAndTime(date, *time_));
    refresh();
}

void MacOSCreateSessionPage::setTime(std::optional<QTime> time) {
    time_ = time;
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    // Three cases: no time removes the start from the draft; a time with a date sets the start at
    // once; a time without a date stays in time_ until setDate() joins the two.
    if (!time) {
        // Cleared: no start time.
        SessionModel s = container_.read(createSessionStateProvider);
        s.start_time.reset();
        state.setState(std::move(s));
    } else if (date_) {
        state.setStart(combineDateAndTime(*date_, *time));
    }
    refresh();
}

// Turning the switch off also drops the chosen template, and with it the preview and the template
// rows of the review.
void MacOSCreateSessionPage::setTemplateSwitch(bool on) {
    useTemplate_ = on;
    if (!on) chosen_.reset();
    refresh();
}

void MacOSCreateSessionPage::flipUseTemplate() {
    useTemplate_ = !useTemplate_;
    refresh();
}

void MacOSCreateSessionPage::tapTemplate(const SessionTemplateModel& templ) {
    // A second tap on the chosen card clears the choice. Templates are matched by id, because the
    // cards hold copies. The assignment copies the template before refresh() replaces the cards
    // whose handler holds it.
    if (chosen_ && chosen_->id == templ.id) chosen_.reset();
    else chosen_ = templ;
    refresh();
}

// The chips are offered only without a team: a page opened for one gets its sport as an argument,
// and a picked one passes its sport on through pickTeam().
bool MacOSCreateSessionPage::showsSportChips() const { return !teamId_ && !pickedTeamId_; }

QString MacOSCreateSessionPage::dateText() const { return date_ ? cspLongDate(*date_) : QStringLiteral("Select date"); }

QString MacOSCreateSessionPage::timeText() const {
    return time_ ? formatTime(*time_) : QStringLiteral("Select time");
}

bool MacOSCreateSessionPage::showsPreview() const { return chosen_.has_value(); }

// Applies the opening arguments to the draft, which the constructor leaves alone. A page opened
// for a team also starts with today's date, so that with a sport given as well only the name and
// the activity are missing from the first step.
void MacOSCreateSessionPage::runStartUp() {
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    if (sportArgument_ && !sportArgument_->isEmpty()) {
        state.setSport(*sportArgument_);
        sport_ = sportArgument_->toLower();
    }
    if (teamId_) {
        date_ = DateTime::nowFromSystem();
        state.setDate(*date_);
    }
    refresh();
}

// ---- building ---------------------------------------------------------------------------------

void MacOSCreateSessionPage::refresh() {
    // The whole page is brought in line on every change, so a setter need not know which parts its
    // value affects. The cost is that rebuilt parts get new widgets each time, so pointers into
    // them do not last.
    rebuildSidebar();
    const bool nameEmpty = nameEdit_->text().isEmpty();
    static_cast<KvInputBox*>(nameBox_)->setError(nameEmpty);
    nameRequired_->setVisible(nameEmpty);
    // With no activity chosen, neither button is selected.
    for (KvButtonBase* b : std::as_const(segments_))
        static_cast<KvTileButton*>(b)->setSelected(activity_ && b->property("activity").toString() == *activity_);
    rebuildSport();
    setCreateSessionSelectorValue(static_cast<KvTileButton*>(dateSelector_), dateText(), !date_, false);
    setCreateSessionSelectorValue(static_cast<KvTileButton*>(timeSelector_), timeText(), !time_, time_.has_value());
    if (step_ == 1 && !templatesEnabled()) step_ = 0;
    steps_->setCurrentIndex(step_);
    // These depend on step_, so they run after it is settled: the template content exists only on
    // step 1 and the review panel only on step 2, while the preview shows on any step once a
    // template is chosen.
    rebuildTemplateStep();
    rebuildReview();
    rebuildPreview();
    refreshNav();
}

void MacOSCreateSessionPage::refreshNav() {
    QWidget* slot = navSlots_.value(step_);
    // The bar moves only when the step has changed. Giving a widget a new parent hides it in Qt,
    // hence the show().
    if (slot && navBar_->parentWidget() != slot) {
        slot->layout()->addWidget(navBar_);
        navBar_->show();
    }
    back_->setVisible(step_ > 0);
    backSpacer_->setVisible(step_ == 0);
    continue_->setVisible(step_ < 2);
    // Continue is held back on the first step alone; the template step is optional and needs no
    // choice.
    continue_->setActive(step_ != 0 || firstStepComplete());
}

void MacOSCreateSessionPage::rebuildSidebar() {
    stepLabel_->setText(stepText());
    // A refresh can start from a tap on one of these items, so they are hidden now and deleted
    // later, once the item's own signal handling is over.
    for (KvButtonBase* b : std::as_const(stepItems_)) {
        b->hide();
        b->deleteLater();
    }
    stepItems_.clear();
    struct Item {
        int step;
        const char* title;
        const char* subtitle;
    };
    const bool withTemplates = templatesEnabled();
    int index = 0;
    for (const Item& item : {Item{0, "Basic Info", "Name, activity, sport, date"}, Item{1, "Template", "Optional session template"},
                             Item{2, "Review", "Preview and create"}}) {
        if (item.step == 1 && !withTemplates) continue;
        const int shownIndex = index++;
        // Maps step_ to a place among the items shown. Without templates there are two, Basic Info
        // at 0 and Review at 1, so on the review (step_ 2) the current index is 1: Basic Info gets
        // state -1 (done) and Review 0 (current). With templates the two numbers are equal.
        const int currentIndex = step_ == 2 && !withTemplates ? 1 : step_;
        const int state = shownIndex < currentIndex ? -1 : shownIndex == currentIndex ? 0 : 1;
        // Basic Info can be reached from anywhere, the other steps once the first is complete. The
        // handler below keeps the value from this build, which stays right because each change
        // rebuilds the items.
        const bool tappable = item.step == 0 || firstStepComplete();
        auto* b = createSessionStepItem(shownIndex + 1, QString::fromLatin1(item.title), QString::fromLatin1(item.subtitle), state, tappable,
                                  KvLook::of(this).radius, sidebar_);
        // The real step, not the place shown: without templates, Review is the second item but
        // carries 2. stepItem() searches by it.
        b->setProperty("step", item.step);
        const int target = item.step;
        connect(b, &KvButtonBase::tapped, this, [this, target, tappable] {
            if (tappable) goToStep(target);
        });
        // Index 3 is the first place after the title, label and spacing, so new items go in above
        // the closing stretch and above old ones still waiting to be deleted.
        sidebarColumn_->insertWidget(3 + shownIndex, b);
        stepItems_ << b;
    }
    // Adds the closing stretch once. On the first build with three items the count is 3 + 3 = 6
    // and the stretch makes it 7; from then on the stretch itself keeps the count above 3 + index.
    if (sidebarColumn_->count() == 3 + index) sidebarColumn_->addStretch(1);
}

void MacOSCreateSessionPage::rebuildSport() {
    if (!showsSportChips()) {
        sportSlot_->replace(nullptr);
        sportSlot_->hide();
        return;
    }
    sportSlot_->show();
    auto* w = new QWidget(sportSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, spacing() - 8, 0, 0);
    v->setSpacing(8);
    v->addWidget(createSessionRequiredLabel(QStringLiteral("Sport"), w));
    auto* chips = new QWidget(w);
    chips->setObjectName(QStringLiteral("sportSelector"));
    KvFlowLayout* flow = createSessionFlow(chips, 8);
    for (const QString& label : sportChoices()) {
        auto* chip = createSessionChoice(label, true, false, CreateSessionLook::page, chips);
        // sport_ is stored in lower case, the labels are capitalised. An empty sport_ matches no
        // label, so no chip is selected.
        chip->setSelected(label.compare(sport_, Qt::CaseInsensitive) == 0);
        connect(chip, &KvButtonBase::tapped, this, [this, label] { setSport(label); });
        flow->addWidget(chip);
    }
    v->addWidget(chips);
    sportSlot_->replace(w);
}

void MacOSCreateSessionPage::rebuildTemplateStep() {
    // Away from this step the subscription ends and listSlot_ is cleared before its parent content
    // is replaced, so that no template update can reach a slot that is gone.
    if (step_ != 1) {
        templatesWatch_.close();
        listSlot_ = nullptr;
        listState_.clear();
        templateSlot_->replace(nullptr);
        return;
    }
    auto* w = new QWidget(templateSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing() - 8);
    auto* row = createSessionTemplateRow(useTemplate_, KvLook::of(this).radius, [this](bool on) { setTemplateSwitch(on); }, w);
    connect(row, &KvButtonBase::tapped, this, [this] { flipUseTemplate(); });
    v->addWidget(row);
    // The old list slot belongs to the content about to be replaced. It stays null while the
    // switch is off, and rebuildTemplateList() then returns at once.
    listSlot_ = nullptr;
    if (useTemplate_) {
        listSlot_ = new KvFormSlot(w);
        v->addWidget(listSlot_);
        // The subscription outlives the rebuilds of this step, so it is opened only if it is not
        // open yet. Its callback refills the list alone, not the whole page.
        if (!templatesWatch_.isOpen())
            templatesWatch_ = container_.listen(templateProvider, [this](const TemplateListState&) { rebuildTemplateList(); });
    } else {
        templatesWatch_.close();
        listState_.clear();
    }
    templateSlot_->replace(w);
    // Fills the list from the provider's present state, without waiting for its next change.
    rebuildTemplateList();
}

QStringList MacOSCreateSessionPage::templateCardNames() const {
    QStringList out;
    // Empty when the template step or its list is not shown, and also while the list holds the
    // error, the spinner or the empty panel, none of which contains a card.
    if (!listSlot_ || !listSlot_->content()) return out;
    for (auto* c : listSlot_->content()->findChildren<KvButtonBase*>(QStringLiteral("pageTemplateCard"))) out << c->accessibleName();
    return out;
}

void MacOSCreateSessionPage::rebuildTemplateList() {
    if (!listSlot_) return;
    const TemplateListState state = container_.read(templateProvider);
    auto* w = new QWidget(listSlot_);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // An error is tested first, so it wins even if a value is there too. No value and no error
    // means loading. listState_ records which of the four contents was built: error, loading,
    // empty or cards.
    if (state.hasError()) {
        listState_ = QStringLiteral("error");
        v->addWidget(createSessionText(QStringLiteral("Error loading templates"), createSessionSans(13, 500), KvColor::red, KvColor::surface, w));
    } else if (!state.valueOrNull()) {
        listState_ = QStringLiteral("loading");
        v->addWidget(new KvSpinner(22, 2.5, w), 0, Qt::AlignHCenter);
    } else {
        // The list is narrowed by the activity and sport of the first step, so an empty result can
        // mean that none match, not just that there are no templates.
        const std::vector<SessionTemplateModel> kept = templatesMatching(*state.valueOrNull(), activity_, sport_);
        if (kept.empty()) {
            listState_ = QStringLiteral("empty");
            auto* panel = new CreateSessionPanel(KvColor::raised, KvLook::of(this).radius, w);
            auto* pv = new QVBoxLayout(panel);
            pv->setContentsMargins(20, 24, 20, 24);
            pv->setSpacing(8);
            pv->addWidget(new KvIconView(DesktopIcons::search(), 48, KvColor::inkMuted, panel), 0, Qt::AlignHCenter);
            auto* a = createSessionText(QStringLiteral("No templates found"), createSessionSans(14, 600), KvColor::ink, KvColor::raised, panel);
            a->setAlignment(Qt::AlignCenter);
            pv->addWidget(a);
            auto* b = createSessionText(QStringLiteral("No templates match your activity and sport"), createSessionSans(12), KvColor::inkMuted,
                              KvColor::raised, panel);
            b->setAlignment(Qt::AlignCenter);
            pv->addWidget(b);
            v->addWidget(panel);
        } else {
            listState_ = QStringLiteral("cards");
            auto* cards = new QWidget(w);
            KvFlowLayout* flow = createSessionFlow(cards, 12);
            for (const SessionTemplateModel& t : kept) {
                auto* card = createSessionTemplateCard(t, chosen_ && chosen_->id == t.id, CreateSessionLook::page, cards, KvLook::of(this).radius);
                // The handler captures its own copy of the template, as `kept` is gone when this
                // method returns.
                connect(card, &KvButtonBase::tapped, this, [this, t] { tapTemplate(t); });
                flow->addWidget(card);
            }
            v->addWidget(cards);
        }
    }
    listSlot_->replace(w);
}

void MacOSCreateSessionPage::rebuildReview() {
    // The rows are worked out on every refresh, on any step; the widgets for them are built only
    // on step 2.
    reviewRows_.clear();
    const QString notSet = QStringLiteral("Not set");
    reviewRows_ << qMakePair(QStringLiteral("Name"), nameEdit_->text().isEmpty() ? notSet : nameEdit_->text());
    reviewRows_ << qMakePair(QStringLiteral("Activity"), activity_.value_or(notSet));
    reviewRows_ << qMakePair(QStringLiteral("Sport"), sport_.isEmpty() ? notSet : sport_);
    reviewRows_ << qMakePair(QStringLiteral("Date"), date_ ? cspLongDate(*date_) : notSet);
    // Marks where the template rows begin, always 4 here. With a template of three drills, rows 0
    // to 3 come first, then the rule, then "Template" at 4 and "3 drills" at 5. Without a template
    // the loop ends before 4, so no rule is drawn.
    const int plain = int(reviewRows_.size());
    if (chosen_) {
        reviewRows_ << qMakePair(QStringLiteral("Template"), chosen_->name);
        if (chosen_->templateDrills && !chosen_->templateDrills->empty())
            reviewRows_ << qMakePair(QStringLiteral("Drills"), QString::number(chosen_->templateDrills->size()) + QStringLiteral(" drills"));
    }
    if (step_ != 2) {
        reviewSlot_->replace(nullptr);
        return;
    }
    auto* panel = new CreateSessionPanel(KvColor::raised, KvLook::of(this).radius, reviewSlot_);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);
    for (int i = 0; i < reviewRows_.size(); ++i) {
        if (i == plain) v->addWidget(new CreateSessionRule(false, panel));
        auto* h = new QHBoxLayout;
        h->setSpacing(12);
        auto* label = createSessionText(reviewRows_[i].first, createSessionSans(13), KvColor::inkMuted, KvColor::raised, panel);
        label->setFixedWidth(100);
        h->addWidget(label);
        auto* value = createSessionText(reviewRows_[i].second, createSessionSans(13, 600), KvColor::ink, KvColor::raised, panel);
        value->setEllipsis(true);
        h->addWidget(value, 1);
        v->addLayout(h);
    }
    reviewSlot_->replace(panel);
}

void MacOSCreateSessionPage::rebuildPreview() {
    // Without a chosen template the slot is hidden as well as emptied; its width is fixed, so it
    // would otherwise keep a blank strip at the right.
    if (!chosen_) {
        previewSlot_->replace(nullptr);
        previewSlot_->hide();
        return;
    }
    previewSlot_->show();
    auto* w = new QWidget(previewSlot_);
    w->setObjectName(QStringLiteral("templatePreview"));
    auto* outer = new QHBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new CreateSessionRule(true, w));
    auto* col = new QWidget(w);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* top = new QWidget(col);
    auto* tv = new QVBoxLayout(top);
    tv->setContentsMargins(16, spacing(), 16, 12);
    tv->setSpacing(6);
    tv->addWidget(createSessionText(QStringLiteral("Template Preview"), createSessionSans(12, 600), KvColor::inkMuted, KvColor::surface, top));
    auto* name = KvLabel::wrapping(chosen_->name, createSessionSans(15, 600), KvColor::ink, top);
    name->setReadableOn(KvColor::surface);
    tv->addWidget(name);
    if (chosen_->description && !chosen_->description->isEmpty()) {
        auto* d = KvLabel::wrapping(*chosen_->description, createSessionSans(12), KvColor::inkMuted, top);
        d->setReadableOn(KvColor::surface);
        tv->addWidget(d);
    }
    v->addWidget(top);
    v->addWidget(new CreateSessionRule(false, col));
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(16, 12, 16, 12);
    lv->setSpacing(8);
    if (chosen_->templateDrills && !chosen_->templateDrills->empty()) {
        lv->addWidget(createSessionText(QStringLiteral("Drills (") + QString::number(chosen_->templateDrills->size()) + QStringLiteral(")"),
                              createSessionSans(12, 600), KvColor::inkMuted, KvColor::surface, list));
        // Numbers the badges from 1 in the order the template lists its drills.
        int n = 0;
        for (const TemplateDrillModel& d : *chosen_->templateDrills) {
            auto* h = new QHBoxLayout;
            h->setSpacing(8);
            h->addWidget(new KvBadge(QString::number(++n), KvBadgeTone::accent, KvBadgeSize::regular, false, list));
            auto* dn = createSessionText(d.name, createSessionSans(13, 500), KvColor::ink, KvColor::surface, list);
            dn->setEllipsis(true);
            h->addWidget(dn, 1);
            h->addWidget(createSessionText(QString::number(d.plannedDurationMinutes) + QStringLiteral(" min"), createSessionSans(12), KvColor::inkMuted,
                                 KvColor::surface, list));
            lv->addLayout(h);
        }
    }
    lv->addStretch(1);
    v->addWidget(new KvScrollArea(list, Qt::Vertical, col), 1);
    auto* strip = new CreateSessionStrip(col);
    auto* sh = new QHBoxLayout(strip);
    sh->setContentsMargins(16, 10, 16, 10);
    sh->setSpacing(8);
    sh->addWidget(new KvIconView(DesktopIcons::clock(), 16, KvColor::ink, strip));
    // The total is the template's own expected duration, not the sum of the minutes listed above,
    // so the two may differ. It reads 0 when the template has none.
    auto* total = new KvLabel(QStringLiteral("Total: ") + QString::number(chosen_->expectedDurationMinutes.value_or(0)) +
                                  QStringLiteral(" min"),
                              createSessionSans(13, 600), KvColor::ink, strip);
    total->setObjectName(QStringLiteral("templateTotal"));
    sh->addWidget(total, 1);
    v->addWidget(strip);
    outer->addWidget(col, 1);
    previewSlot_->replace(w);
}

// ---- actions ----------------------------------------------------------------------------------

QCoro::Task<void> MacOSCreateSessionPage::pickDate() {
    // The page can be destroyed while the picker is open, so after the await its members are
    // reached only through this pointer.
    QPointer<MacOSCreateSessionPage> self(this);
    const DateTime shown = date_ ? *date_ : DateTime::nowFromSystem();
    const std::optional<DateTime> day = co_await pickSessionDay(this, shown);
    // No day means the picker gave no choice; the date then stays as it was.
    if (!self || !day) co_return;
    self->setDate(*day);
}

QCoro::Task<void> MacOSCreateSessionPage::pickTime() {
    QPointer<MacOSCreateSessionPage> self(this);
    const QTime initial = time_ ? *time_ : QTime::currentTime();
    const std::optional<QTime> picked = co_await showKvTimePicker(this, initial);
    // As in pickDate(): an empty result leaves the time unchanged. Clearing it is the selector's
    // own action, not the picker's.
    if (!self || !picked) co_return;
    self->setTime(*picked);
}

void MacOSCreateSessionPage::cancel() { navigation_.backOr(paths::sessions()); }

void MacOSCreateSessionPage::setBusy(bool busy) {
    busy_ = busy;
    static_cast<CreateSessionButton*>(create_)->setBusy(busy);
}

QCoro::Task<void> MacOSCreateSessionPage::createSession() {
    // Turns away a second tap while a submit runs. The flag is set before the first await, so
    // nothing can slip in between the check and the setting.
    if (busy_) co_return;
    setBusy(true);
    QPointer<MacOSCreateSessionPage> self(this);
    // What the submit needs is taken from the page before the await, as the page may be gone
    // afterwards. The container and the navigator are held by address, not copied, so both must
    // outlive the call.
    ProviderContainer* c = &container_;
    KvNavigator& navigation = navigation_;
    const std::optional<QString> teamId = sessionTeamId();
    // The switch decides here, not the choice alone: flipUseTemplate() can turn it off and leave
    // chosen_ set, and the session is then created without a template.
    const std::optional<SessionTemplateModel> templ = useTemplate_ ? chosen_ : std::nullopt;
    const SessionCreation created = co_await createSessionLogged(c, c->read(createSessionStateProvider), templ, teamId);
    const std::optional<QString> newId = created.id;
    // If the page is gone or hidden by now, a created session stays created, but there is no
    // message and the user is not moved away from where they went.
    if (self && self->isVisible() && newId) {
        // Shown over the window, since the page itself is about to be left. The busy state also
        // ends before navigating, because the page may not survive the next call.
        StandardSnackbarVariants::success(self->window(), QStringLiteral("Session created successfully"));
        self->setBusy(false);
        // The create page leaves the history: back to what was under it, then the new session.
        navigation.backOr(paths::sessions());
        // Uses the local reference, not navigation_, as going back may already have destroyed the
        // page.
        navigation.push(paths::sessionDetails(*newId));
        co_return;
    }
    // Reached without a new id, or with the page hidden. The error is shown only for a reported
    // failure on a visible page; the button is released in either case, so that the user can try
    // again.
    if (created.failed && self && self->isVisible()) StandardSnackbarVariants::error(self, QStringLiteral("Error creating session"));
    if (self) self->setBusy(false);
}

bool MacOSCreateSessionPage::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of the whole application, so it must stay narrow: Escape only,
    // and only while the page is visible.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible()) {
        // A picker or dialog over the page handles its own Escape.
        const OverlayHost* host = OverlayHost::find(this);
        const bool overlayOpen = host && !host->routes().isEmpty();
        auto* w = qobject_cast<QWidget*>(watched);
        // Qt delivers a key press to the native window object before the widgets; that one is no
        // QWidget and passes through. A widget of another window is left alone too. Returning true
        // stops the key from travelling on to parent widgets, which would call cancel() again.
        if (!overlayOpen && w && w->window() == window()) {
            cancel();
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSCreateSessionPage::themeChanged() {
    // The editor is styled from token values fixed at the time of the call, so it must be styled
    // again for the new theme, with the same roles as in buildBasicInfo().
    KvFieldStyle::styleEditor(nameEdit_, tokens(), tokens().ink, tokens().raised);
}

void MacOSCreateSessionPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Paints the surface colour that most texts on the page are told they stand on; the two must
    // change together.
    p.fillRect(rect(), tokens().surface);
}

} // namespace kv
