/*
 * Builds the form for a new session, shows it as a dialog or, in a narrow window, as a sheet, and
 * creates the session on request. The constructor lays out the fixed fields and leaves slots for
 * sport and templates, whose content is rebuilt whole when a choice or a watched provider changes.
 * Choices live in members, which decide what is drawn, and are copied to
 * createSessionStateProvider along the way and once more just before creation. The dialog can go
 * away during a co_await, so code after one checks a QPointer before touching it.
 */
#include "app/pages/sessions/desktop/components/macos_create_session_dialog.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_form_dialog.h"
#include "app/components/kv_icon_view.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_pickers.h"
#include "app/design_system/kv_spinner.h"
#include "app/design_system/kv_text.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/pages/sessions/desktop/components/create_session_parts.h"
#include "app/pages/sessions/desktop/components/create_session_team_picker.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/auth/onboarding_providers.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_selection_providers.h"
#include "app/providers/templates/template_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/date_text.h"
#include "platform/base/task_guard.h"

#include <QDate>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace kv {

namespace {

// A live pointer is not enough: the route can be closed while the widget still exists. A form that
// sits in no route counts as not shown.
bool csdShown(const QPointer<MacOSCreateSessionDialog>& self) {
    if (!self) return false;
    const OverlayRoute* route = OverlayRoute::of(self.data());
    return route && !route->isClosed();
}

// Kept apart because a function that contains co_return becomes a coroutine itself, and show()
// could then no longer hand on the task of showRoute() with a plain return.
QCoro::Task<std::optional<bool>> csdNoContainer() { co_return std::nullopt; }

} // namespace

// ---- show -------------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> MacOSCreateSessionDialog::show(const QWidget* context, KvNavigator& navigation,
                                                                CreateSessionDialogOptions options) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return csdNoContainer();
    // The width of the whole window decides, not that of the context widget. A window exactly
    // kDialogMinWindowWidth wide still gets the dialog form.
    const bool sheet = context->window()->width() < kDialogMinWindowWidth;
    auto* form = new MacOSCreateSessionDialog(*container, navigation, options.teamId, options.sport, sheet);
    KvDialog* dialog = form->frame();
    if (sheet) return showRoute<bool>(context, dialog->makeRoute(context));
    // The dialog form stays open on a click beside it; Escape is CANCEL.
    return showRoute<bool>(context, formDialogRoute(dialog, false));
}

// ---- form -------------------------------------------------------------------------------------

MacOSCreateSessionDialog::MacOSCreateSessionDialog(ProviderContainer& container, KvNavigator& navigation,
                                                   std::optional<QString> teamId, std::optional<QString> sport,
                                                   bool asBottomSheet, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), teamId_(std::move(teamId)),
      sportArgument_(std::move(sport)), sheet_(asBottomSheet), nameController_(new TextController(QString(), this)),
      date_(DateTime::nowFromSystem()) {
    setObjectName(QStringLiteral("MacOSCreateSessionDialog"));
    if (sportArgument_) sport_ = sportArgument_->toLower();
    KvFormBuilder form(this);

    // Name.
    KvFormField::Options nameOptions;
    nameOptions.controller = nameController_;
    nameOptions.hint = QStringLiteral("e.g. Morning Training");
    nameOptions.autofocus = true;
    name_ = new KvFormField(QStringLiteral("Session Name"), nameOptions, this);
    // An emptied field is not written to the provider: type "Cup", clear it in one go, and the
    // provider still holds "Cup". Validation therefore reads the text controller, and creation
    // writes the name again.
    connect(name_, &KvFormField::changed, this, [this](const QString& text) {
        nameError_.reset();
        refreshName();
        if (!text.isEmpty()) container_.notifier(createSessionStateProvider).setName(text);
    });
    if (auto* line = qobject_cast<QLineEdit*>(name_->editor()))
        connect(line, &QLineEdit::returnPressed, this, [this] {
            if (!creating_) spawn(validateAndCreate(), "MacOSCreateSessionDialog.create");
        });
    form.add(name_);

    // Activity.
    form.gap(18).add(createSessionCaption(QStringLiteral("ACTIVITY"), this)).gap(8);
    for (const auto& [label, value] : {std::pair{QStringLiteral("TRAINING"), QStringLiteral("training")},
                                       std::pair{QStringLiteral("MATCH"), QStringLiteral("match")}}) {
        auto* b = createSessionChoice(label, false, false, CreateSessionLook::dialog, this);
        // refreshActivity() compares this property with activity_ to find the selected button, so
        // it must hold the same string that setActivity() is given.
        b->setProperty("activity", value);
        const QString chosen = value;
        connect(b, &KvButtonBase::tapped, this, [this, chosen] { setActivity(chosen); });
        activityButtons_ << b;
    }
    form.row({{activityButtons_[0], 1}, {activityButtons_[1], 1}}, 10);

    // Team.
    if (!teamId_) {
        teamPicker_ = new CreateSessionTeamPicker(container_, pickedTeamId_,
                                                  [this](const std::optional<TeamModel>& team) { pickTeam(team); }, this);
        form.gap(18).add(teamPicker_);
    }

    // Sport.
    sportSlot_ = form.slot(18);

    // Date.
    form.gap(18).add(createSessionCaption(QStringLiteral("DATE"), this)).gap(8);
    auto* dateBox = createSessionDateBox(this);
    connect(dateBox, &KvButtonBase::tapped, this, [this] { spawn(pickDate(), "MacOSCreateSessionDialog.pickDate"); });
    dateField_ = dateBox;
    form.add(dateBox);

    // Template.
    templateSlot_ = form.slot();

    // Without these calls Tab would follow the order in which the widgets were created; here it
    // goes from the name to TRAINING and then to MATCH.
    setTabOrder(name_->editor(), activityButtons_[0]);
    setTabOrder(activityButtons_[0], activityButtons_[1]);

    // The callback is empty because the form draws from its members, not from this provider. The
    // subscription is simply held until the destructor closes it.
    watches_.push_back(container_.listen(createSessionStateProvider, [](const SessionModel&) {}));
    // Taken before listening, so that a notification with equal options is dropped. Otherwise each
    // one would replace the sport chips and run the start-up step again for nothing.
    lastOptions_ = container_.read(filteredSportOptionsProvider);
    watches_.push_back(container_.listen(filteredSportOptionsProvider, [this](const std::vector<SportOptionModel>& options) {
        if (lastOptions_ && *lastOptions_ == options) return;
        lastOptions_ = options;
        rebuildSport();
        scheduleStartUp();
    }));
    watches_.push_back(container_.listen(templatesEnabledProvider, [this](const bool&) { rebuildTemplates(); }));

    // The first fill of the form. It has to come after the buttons, the date box and both slots
    // exist, since these calls write straight into them.
    refreshActivity();
    setDate(date_);
    rebuildSport();
    rebuildTemplates();
    scheduleStartUp();
}

// The listeners capture this, so their subscriptions are closed before the members they use are
// destroyed.
MacOSCreateSessionDialog::~MacOSCreateSessionDialog() {
    templatesWatch_.close();
    for (auto& w : watches_) w.close();
}

// The frame is made on the first call and the same one is returned afterwards, so the signals are
// connected and the event filter installed just once.
KvDialog* MacOSCreateSessionDialog::frame() {
    if (frame_) return frame_;
    KvDialog::Options options;
    options.width = 580;
    options.primary = KvDialogAction{.label = QStringLiteral("CREATE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    options.sheet = sheet_;
    frame_ = new KvDialog(QStringLiteral("New Session"), KvDialog::body(this), options);
    frame_->setObjectName(QStringLiteral("newSessionDialog"));
    connect(frame_, &KvDialog::primaryPressed, this, [this] {
        if (!creating_) spawn(validateAndCreate(), "MacOSCreateSessionDialog.create");
    });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(frame_, false); });
    frame_->installEventFilter(this);
    return frame_;
}

// In dialog form Escape is consumed here in both cases: idle it closes the route with false, as
// CANCEL does, and during creation it does nothing, so the key cannot close the dialog halfway. As
// a sheet, the key goes on to the base class.
bool MacOSCreateSessionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress && !sheet_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (!creating_) closeRouteOf(frame_, false);
            return true;
        }
    }
    return KvWidget::eventFilter(watched, event);
}

QString MacOSCreateSessionDialog::nameText() const { return nameController_->text(); }

void MacOSCreateSessionDialog::refreshName() { name_->setErrorText(nameError_); }

// The chosen template is dropped because its card may not match the new activity; a choice no
// longer on view would otherwise still be passed to creation.
void MacOSCreateSessionDialog::setActivity(const QString& activity) {
    activity_ = activity;
    chosen_.reset();
    container_.notifier(createSessionStateProvider).setActivity(activity);
    refreshActivity();
    rebuildGrid();
}

void MacOSCreateSessionDialog::refreshActivity() {
    // The cast is unchecked, so only KvTileButton objects may be put in activityButtons_.
    // std::as_const keeps the loop from detaching the Qt container.
    for (QWidget* w : std::as_const(activityButtons_))
        static_cast<KvTileButton*>(w)->setSelected(w->property("activity").toString() == activity_);
}

// The error is cleared before the rebuild because rebuildSport() draws from sportError_. With a
// picked team, setting a sport also makes the chips disappear, as showsSportChips() then returns
// false.
void MacOSCreateSessionDialog::setSport(const QString& sport) {
    sport_ = sport.toLower();
    sportError_.reset();
    container_.notifier(createSessionStateProvider).setSport(*sport_);
    rebuildSport();
    rebuildGrid();
}

// When the pick yields a sport, setSport() already redraws chips and grid, hence the early return.
// Without one the chips are still redrawn, because their visibility depends on pickedTeamId_.
void MacOSCreateSessionDialog::pickTeam(const std::optional<TeamModel>& team) {
    if (const std::optional<QString> sport = takePickedTeam(teamPicker_, team, pickedTeamId_)) {
        setSport(*sport);
        return;
    }
    rebuildSport();
}

// Keeps the member, the provider and the text in the date box in step; change the date through
// here rather than by setting date_ alone.
void MacOSCreateSessionDialog::setDate(DateTime date) {
    date_ = date;
    container_.notifier(createSessionStateProvider).setDate(date);
    showCreateSessionValue(static_cast<KvTileButton*>(dateField_), dateText());
}

QString MacOSCreateSessionDialog::dateText() const {
    return formatDate(date_, DateForm::shortForm);
}

// The form may be destroyed while the picker is open, so self is tested before use. No day
// returned leaves the date as it was.
QCoro::Task<void> MacOSCreateSessionDialog::pickDate() {
    QPointer<MacOSCreateSessionDialog> self(this);
    const std::optional<DateTime> day = co_await pickSessionDay(this, date_);
    if (!self || !day) co_return;
    self->setDate(*day);
}

// Switching off forgets the chosen template, so switching on again starts with none selected.
// rebuildTemplates() redraws the grid as well.
void MacOSCreateSessionDialog::setUseTemplate(bool on) {
    useTemplate_ = on;
    if (!on) chosen_.reset();
    rebuildTemplates();
}

// Tapping the selected card again clears the choice. Templates are compared by id, so a reloaded
// copy of the same template still counts as selected.
void MacOSCreateSessionDialog::tapTemplate(const SessionTemplateModel& templ) {
    if (chosen_ && chosen_->id == templ.id) chosen_.reset();
    else chosen_ = templ;
    rebuildGrid();
}

void MacOSCreateSessionDialog::setCreating(bool on) {
    creating_ = on;
    if (frame_) frame_->setBusy(on);
}

// ---- start-up effect --------------------------------------------------------------------------

void MacOSCreateSessionDialog::scheduleStartUp() {
    // Several calls before the timer fires lead to one run. The flag is cleared before
    // runStartUp(), so a request made during that run schedules another. Having this as the
    // timer's context drops the call if the form is destroyed first.
    if (startUpScheduled_) return;
    startUpScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        startUpScheduled_ = false;
        runStartUp();
    });
}

// A sport passed in by the caller wins. Failing that, a sole option is taken, once: with just
// "Football" on offer sport_ becomes "football", while with two options nothing is chosen and the
// user has to tap a chip.
void MacOSCreateSessionDialog::runStartUp() {
    CreateSessionState& state = container_.notifier(createSessionStateProvider);
    const std::vector<SportOptionModel> options = container_.read(filteredSportOptionsProvider);
    if (sportArgument_ && !sportArgument_->isEmpty()) {
        sport_ = sportArgument_->toLower();
        state.setSport(*sport_);
        sportChosenAutomatically_ = true;
    } else if (!sportChosenAutomatically_ && options.size() == 1) {
        sport_ = options.front().value.toLower();
        state.setSport(*sport_);
        sportChosenAutomatically_ = true;
    }
    state.setDate(DateTime::nowFromSystem());
    state.setActivity(activity_.isEmpty() ? QStringLiteral("training") : activity_);
    rebuildSport();
    rebuildGrid();
}

// ---- sport ------------------------------------------------------------------------------------

bool MacOSCreateSessionDialog::showsSportChips() const {
    // Opened for a team without a sport, the chips stay so that a sport can be chosen at all.
    if (teamId_) return !sportArgument_ || sportArgument_->isEmpty();
    // Without a given team the chips go away only when a team is picked and a sport is known. A
    // sport alone keeps them, so it can still be changed; a picked team without a sport keeps them
    // too, so one can be chosen.
    return !pickedTeamId_ || !sport_ || sport_->isEmpty();
}

// Reads the labels from the chips actually drawn, not from the options, so the list is empty while
// the slot is empty or shows the note about preferred sports.
QStringList MacOSCreateSessionDialog::sportChipLabels() const {
    QStringList out;
    if (!sportSlot_->content()) return out;
    for (auto* chip : sportSlot_->content()->findChildren<KvButtonBase*>()) out << chip->accessibleName();
    return out;
}

void MacOSCreateSessionDialog::rebuildSport() {
    container_.read(sportOptionStateProvider); // starts the load of the options
    if (!showsSportChips()) {
        sportSlot_->replace(nullptr);
        // A hidden widget takes up no room in a Qt layout, so the emptied slot is hidden as well;
        // the other branch must show it again.
        sportSlot_->hide();
        return;
    }
    sportSlot_->show();
    const std::vector<SportOptionModel> options = container_.read(filteredSportOptionsProvider);
    auto* w = new QWidget(sportSlot_);
    w->setObjectName(QStringLiteral("sportChips"));
    KvFormBuilder v(w, {}, 8);
    KvLabel* caption = createSessionCaption(QStringLiteral("SPORT"), w);
    if (sportError_) caption->setColorRole(KvColor::red);
    v.add(caption);
    if (options.empty()) {
        auto* note = KvLabel::wrapping(QStringLiteral("No preferred sports set. Update your profile."),
                                       KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, w);
        note->setReadableOn(KvColor::surface);
        v.row(8, [&](KvFormBuilder& row) {
            row.add(new KvIconView(DesktopIcons::warning(), 16, KvColor::amber, w), 0, Qt::AlignTop)
                .add(note, 1);
        });
    } else {
        auto* chips = new QWidget(w);
        KvFlowLayout* flow = createSessionFlow(chips, 8);
        for (const SportOptionModel& o : options) {
            // Both sides are lower-cased, so the option "Football" matches sport_ "football". An
            // unset sport compares as an empty string.
            auto* chip = createSessionChoice(o.title.toUpper(), true, o.value.toLower() == sport_.value_or(QString()).toLower(), CreateSessionLook::dialog, chips);
            // The tap comes long after the local options vector is gone, so the handler captures
            // its own copy of the value.
            const QString value = o.value;
            connect(chip, &KvButtonBase::tapped, this, [this, value] { setSport(value); });
            flow->addWidget(chip);
        }
        v.add(chips);
    }
    if (sportError_) {
        auto* error = new KvLabel(*sportError_, KvTheme::sansStyle({.fontSize = 12}), KvColor::red, w);
        error->setObjectName(QStringLiteral("sportError"));
        error->setReadableOn(KvColor::surface);
        v.add(error);
    }
    sportSlot_->replace(w);
}

// ---- templates --------------------------------------------------------------------------------

bool MacOSCreateSessionDialog::showsTemplateSection() const { return container_.read(templatesEnabledProvider); }

void MacOSCreateSessionDialog::rebuildTemplates() {
    if (!showsTemplateSection()) {
        templatesWatch_.close();
        // The grid slot sits inside the content replaced below, so the pointer is dropped first;
        // rebuildGrid() takes null to mean that there is no grid.
        gridSlot_ = nullptr;
        gridState_.clear();
        templateSlot_->replace(nullptr);
        return;
    }
    auto* w = new QWidget(templateSlot_);
    KvFormBuilder v(w, QMargins(0, 22, 0, 0));
    v.add(new CreateSessionSectionHeader(QStringLiteral("Template"), w));
    v.gap(10);
    auto* toggle = createSessionTemplateToggle(useTemplate_, w);
    connect(toggle, &KvButtonBase::tapped, this, [this] { setUseTemplate(!useTemplate_); });
    toggle_ = toggle;
    v.add(toggle);
    gridSlot_ = nullptr;
    if (useTemplate_) {
        gridSlot_ = KvFormBuilder(v.column()).slot(12);
        // The subscription outlives single rebuilds, so it is opened only if it is not open
        // already; a second listener would redraw the grid twice per change. It is closed while
        // the toggle is off.
        if (!templatesWatch_.isOpen())
            templatesWatch_ = container_.listen(templateProvider, [this](const TemplateListState&) { rebuildGrid(); });
    } else {
        templatesWatch_.close();
    }
    templateSlot_->replace(w);
    rebuildGrid();
}

QStringList MacOSCreateSessionDialog::templateCardNames() const {
    QStringList out;
    if (!gridSlot_ || !gridSlot_->content()) return out;
    for (auto* card : gridSlot_->content()->findChildren<KvButtonBase*>(QStringLiteral("templateCard"))) out << card->accessibleName();
    return out;
}

// Draws exactly one of four states and records it in gridState_: error, loading, empty or cards.
// The error is tested first, so it shows even if the state also carries a value.
void MacOSCreateSessionDialog::rebuildGrid() {
    if (!gridSlot_) {
        gridState_.clear();
        return;
    }
    const TemplateListState state = container_.read(templateProvider);
    auto* w = new QWidget(gridSlot_);
    w->setObjectName(QStringLiteral("templateGrid"));
    KvFormBuilder v(w);
    if (state.hasError()) {
        gridState_ = QStringLiteral("error");
        auto* l = new KvLabel(QStringLiteral("ERROR LOADING TEMPLATES"), createSessionCaptionStyle(), KvColor::red, w);
        l->setReadableOn(KvColor::surface);
        v.add(l, 0, Qt::AlignHCenter);
    } else if (!state.valueOrNull()) {
        gridState_ = QStringLiteral("loading");
        auto* spinner = new KvSpinner(18, 2, w);
        spinner->setColor(tokens().accent);
        v.add(spinner, 0, Qt::AlignHCenter);
    } else {
        const std::vector<SessionTemplateModel> kept = templatesMatching(*state.valueOrNull(), activity_, sport_.value_or(QString()));
        if (kept.empty()) {
            gridState_ = QStringLiteral("empty");
            auto* box = new CreateSessionNoteBox(w);
            box->setObjectName(QStringLiteral("noTemplates"));
            KvFormBuilder h(KvFormBuilder::rowLayout(box, QMargins(14, 12, 14, 12), 10));
            h.add(new KvIconView(KvIcon::material(0xea76), 18, KvColor::inkMuted, box));
            auto* l = KvLabel::wrapping(QStringLiteral("No templates match this activity and sport."),
                                        KvTheme::sansStyle({.fontSize = 12}), KvColor::inkMuted, box);
            l->setReadableOn(KvColor::background);
            h.add(l, 1);
            v.add(box);
        } else {
            gridState_ = QStringLiteral("cards");
            auto* cards = new QWidget(w);
            KvFlowLayout* flow = createSessionFlow(cards, 8);
            // Matches beyond kMaxTemplateCards are not drawn. They do not lead to the empty note,
            // which depends on the full filtered list.
            for (size_t i = 0; i < kept.size() && i < size_t(kMaxTemplateCards); ++i) {
                const SessionTemplateModel t = kept[i];
                auto* card = createSessionTemplateCard(t, chosen_ && chosen_->id == t.id, CreateSessionLook::dialog, cards);
                connect(card, &KvButtonBase::tapped, this, [this, t] { tapTemplate(t); });
                flow->addWidget(card);
            }
            v.add(cards);
        }
    }
    gridSlot_->replace(w);
}

// ---- create -----------------------------------------------------------------------------------

QCoro::Task<void> MacOSCreateSessionDialog::validateAndCreate() {
    if (creating_) co_return;
    const QString name = nameText();
    // Trimming serves the test only: a name of three spaces is refused, while any other name is
    // passed on as typed.
    const bool nameMissing = name.trimmed().isEmpty();
    if (nameMissing) {
        nameError_ = QStringLiteral("Session name is required");
        refreshName();
    }
    // The sport is checked before returning for a missing name, so one press of CREATE shows both
    // errors together.
    if (!sport_ || sport_->isEmpty()) {
        sportError_ = QStringLiteral("Please select a sport");
        rebuildSport();
        co_return;
    }
    if (nameMissing) co_return;
    // Nothing suspends between the check of creating_ at the top and this call, so a second press
    // or Enter cannot start another creation in between.
    setCreating(true);

    // Everything needed later is copied into locals here, because this may be destroyed during the
    // co_await. The container and the navigator are not copied and must outlive the task.
    QPointer<MacOSCreateSessionDialog> self(this);
    ProviderContainer* c = &container_;
    KvNavigator& navigation = navigation_;
    const QString activity = activity_;
    const QString sport = *sport_;
    const DateTime date = date_;
    const std::optional<QString> teamId = sessionTeamId();
    const std::optional<SessionTemplateModel> templ = useTemplate_ ? chosen_ : std::nullopt;
    CreateSessionState& state = c->notifier(createSessionStateProvider);
    // The provider can differ from the form: an emptied name is not written to it, and start-up
    // sets its date to now. The form's values are therefore written again before the provider is
    // read for creation.
    state.setName(name);
    state.setActivity(activity);
    state.setSport(sport);
    state.setDate(date);
    const SessionCreation created = co_await createSessionLogged(c, c->read(createSessionStateProvider), templ, teamId);
    const std::optional<QString> newId = created.id;
    if (csdShown(self) && newId) {
        // The window is remembered before the route is closed, since closing may take the form
        // with it; the message needs a widget that remains. If the user has already left the
        // dialog, there is neither a message nor a jump to the new session.
        QPointer<QWidget> window(self->window());
        closeRouteOf(self->frame_, true);
        if (window) StandardSnackbarVariants::success(window, QStringLiteral("Session created successfully"));
        navigation.push(paths::sessionDetails(*newId));
    }
    if (created.failed && csdShown(self)) StandardSnackbarVariants::error(self, QStringLiteral("Error creating session"));
    // Tests only that the form exists, not that it is shown, so the busy state is lifted after
    // success, after failure and when neither an id nor a failure comes back.
    if (self) self->setCreating(false);
}

} // namespace kv
