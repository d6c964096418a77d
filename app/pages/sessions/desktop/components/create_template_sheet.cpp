/*
 * Creates a session template or edits an existing one in a modal dialog, whose awaited result is
 * the template's id. The constructor fills the text controllers and the choice members first, then
 * builds header, form and footer from them. Edits flow back into those controllers and members,
 * and templateFor turns them into a model. A submit checks the name and the user, locks the form,
 * awaits the notifier and then either closes the route with the id or unlocks the form for another
 * try. editing_ decides between the two modes everywhere and stays empty for a new template.
 */
#include "app/pages/sessions/desktop/components/create_template_sheet.h"

#include "app/components/brutalist_chip_group.h"
#include "app/components/kv_close_button.h"
#include "app/components/brutalist_icon_tile.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/brutalist_style.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_template_model.h"
#include "app/pages/sessions/desktop/components/template_form.h"
#include "app/providers/auth_providers.h"
#include "app/providers/templates/template_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"
#include "platform/state/provider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr char32_t kCreateTemplateAddBox = 0xe146;

const QList<BrutalistOption>& createTemplateActivities() {
    // The first text of each pair is the value kept in activity_ and written to the model, the
    // second is the label shown.
    static const QList<BrutalistOption> list = {{QStringLiteral("training"), QStringLiteral("TRAINING")},
                                                {QStringLiteral("match"), QStringLiteral("MATCH")}};
    return list;
}

const QList<BrutalistOption>& createTemplateSports() {
    static const QList<BrutalistOption> list = {{QStringLiteral("rugby"), QStringLiteral("RUGBY")},
                                                {QStringLiteral("soccer"), QStringLiteral("SOCCER")},
                                                {QStringLiteral("hockey"), QStringLiteral("HOCKEY")},
                                                {QStringLiteral("cricket"), QStringLiteral("CRICKET")},
                                                {QStringLiteral("netball"), QStringLiteral("NETBALL")}};
    return list;
}

// "match" only when written exactly so; anything else is training.
QString createTemplateActivity(const QString& activity) {
    // Keeps activity_ on one of the two entries of the activity control, even for an empty text.
    return activity == QStringLiteral("match") ? QStringLiteral("match") : QStringLiteral("training");
}

// A plain snack bar on a window, through the window's messenger.
void createTemplateSnack(QWidget* window, SnackbarMessenger* messenger, const QString& message, SnackbarType type) {
    // Without a window or a messenger the message is dropped silently.
    if (!window || !messenger) return;
    auto* bar = new KvSnackBar(message, type, std::chrono::seconds(4), window);
    bar->setObjectName(QStringLiteral("createTemplateSnackbar"));
    messenger->show(bar);
}

} // namespace

// Copies sessionTemplate into editing_, so the caller's object is needed only during this call.
// When it is given, activity and initialSport are ignored and the template's own values are used.
// The members must be set before the build methods run, as those read editing_, activity_, sport_
// and isPublic_ for their texts, icons and first selections.
CreateTemplateSheet::CreateTemplateSheet(QString activity, std::optional<QString> initialSport, const SessionTemplateModel* sessionTemplate,
                                         QWidget* parent)
    : TemplateSheetBase(560, QString(), parent), editing_(sessionTemplate ? std::make_unique<SessionTemplateModel>(*sessionTemplate) : nullptr),
      durationController_(new TextController(QString(), this)) {
    setObjectName(QStringLiteral("createTemplateSheet"));
    if (editing_) {
        nameController_->setText(editing_->name);
        descriptionController_->setText(editing_->description.value_or(QString()));
        if (editing_->expectedDurationMinutes) durationController_->setText(QString::number(*editing_->expectedDurationMinutes));
        activity_ = createTemplateActivity(editing_->activity);
        sport_ = editing_->sport;
        isPublic_ = editing_->isPublic;
    } else {
        activity_ = createTemplateActivity(activity);
        sport_ = initialSport.value_or(QStringLiteral("rugby"));
    }
    setAccessibleName(editing_ ? QStringLiteral("EDIT TEMPLATE") : QStringLiteral("CREATE TEMPLATE"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2); // inside the border
    column->setSpacing(0);
    column->addWidget(buildHeader());
    form_ = buildForm();
    // Only the form scrolls: header and footer stay outside the scroll area, and the stretch of 1
    // gives the form the height they leave.
    scroll_ = new KvScrollArea(form_, Qt::Vertical, this);
    scroll_->setObjectName(QStringLiteral("createTemplateScroll"));
    // The area itself takes no focus, as the Tab order is the explicit list in focusNextPrevChild.
    scroll_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll_, 1);
    column->addWidget(buildFooter());
}

// Defined here, where SessionTemplateModel is a complete type, which the unique_ptr in editing_
// needs to delete it.
CreateTemplateSheet::~CreateTemplateSheet() = default;

namespace {
QCoro::Task<std::optional<QString>> showCreateTemplateSheet(const QWidget* context, CreateTemplateSheet* sheet) {
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(16, 16, 16, 16);
    style.maxWidth = 560;
    style.maxHeightFactor = 0.9;
    // A press on the barrier does not go through the close and cancel handlers with their
    // isSubmitting_ test, so the dialog can go while a save is running. runSubmit checks for that
    // after its await.
    style.barrierDismissible = true;
    return showRoute<QString>(context, new OverlayRoute(sheet, style));
}
} // namespace

QCoro::Task<std::optional<QString>> CreateTemplateSheet::show(const QWidget* context, QString activity, std::optional<QString> initialSport) {
    return showCreateTemplateSheet(context, new CreateTemplateSheet(std::move(activity), std::move(initialSport), nullptr));
}

QCoro::Task<std::optional<QString>> CreateTemplateSheet::showEdit(const QWidget* context, const SessionTemplateModel& sessionTemplate) {
    // This is a plain function, not a coroutine, so the sheet and its copy of sessionTemplate are
    // made before the call returns. The reference may end while the dialog is still open.
    return showCreateTemplateSheet(context, new CreateTemplateSheet(QString(), std::nullopt, &sessionTemplate));
}

// Builds the model to save from the present state of the form, with trimmed texts. userId becomes
// the creator of a new template only; an edited one keeps the creator it had.
SessionTemplateModel CreateTemplateSheet::templateFor(const QString& userId) const {
    SessionTemplateModel t;
    bool ok = false;
    const QString durationText = durationController_->text().trimmed();
    const qlonglong minutes = durationText.toLongLong(&ok);
    // An empty or unreadable text leaves the duration unset instead of storing zero: " 90 " gives
    // 90, "" gives none, and a typed "0" is kept as 0.
    if (ok && !durationText.isEmpty()) t.expectedDurationMinutes = minutes;
    t.name = nameController_->text().trimmed();
    const QString description = descriptionController_->text().trimmed();
    if (!description.isEmpty()) t.description = description;
    t.isPublic = isPublic_;
    t.isSystemTemplate = false;
    if (editing_) {
        // The template's own identity, whatever the locked controls show.
        t.id = editing_->id;
        t.sport = editing_->sport;
        // activity_ may differ from the stored text, since createTemplateActivity narrows it: a
        // template with "Match" shows TRAINING but must be saved as "Match" again.
        t.activity = editing_->activity;
        t.createdByUserId = editing_->createdByUserId;
    } else {
        t.sport = sport_;
        t.activity = activity_;
        t.createdByUserId = userId;
    }
    return t;
}

QWidget* CreateTemplateSheet::buildHeader() {
    // The helper fills closeButton_, so the connection below has to come after this call.
    QWidget* header = templateFormHeader(this, QStringLiteral("createTemplate"), editing_ ? DesktopIcons::edit() : KvIcon::material(kCreateTemplateAddBox),
                                         editing_ ? QStringLiteral("EDIT TEMPLATE") : QStringLiteral("CREATE TEMPLATE"),
                                         editing_ ? QStringLiteral("Update template details") : QStringLiteral("A reusable session structure"), 18,
                                         closeButton_);
    connect(closeButton_, &KvButtonBase::tapped, this, [this] {
        if (!isSubmitting_) close();
    });
    return header;
}

QWidget* CreateTemplateSheet::buildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("createTemplateForm"));
    KvFormBuilder builder(form, QMargins(kTemplateFormPad, 4, kTemplateFormPad, kTemplateFormPad));
    const QString locked = editing_ ? QStringLiteral("(LOCKED)") : QString();
    // The lambda lets the text fields start the same submit as the button. The returned fields are
    // kept because runSubmit validates the name and focusNextPrevChild needs both editors.
    const TemplateFormTexts texts =
        addTemplateTextFields(builder, nameController_, descriptionController_, QStringLiteral("E.G. RUGBY MATCH-DAY WARMUP"),
                              QStringLiteral("WHAT IS THIS TEMPLATE FOR?"), BrutalistStyle::errorRed(), [this] { submit(); });
    nameField_ = texts.name;
    descriptionField_ = texts.description;

    auto* activityLabel = new BrutalistSectionLabel(QStringLiteral("ACTIVITY"), locked, form);
    activityControl_ = new BrutalistSegmented(createTemplateActivities(), activity_, form);
    activityControl_->setObjectName(QStringLiteral("templateActivity"));
    activityControl_->setLocked(isEditing());
    connect(activityControl_, &BrutalistSegmented::changed, this, [this](const QString& value) {
        // Backs up setLocked: while editing, no change signal may alter activity_.
        if (isEditing()) return;
        activity_ = value;
        // activity_ holds the choice and the control is made to follow it, so both agree when
        // templateFor or the focus order reads the member.
        activityControl_->setSelected(value);
    });
    builder.gap(16).field(activityLabel, activityControl_, 8);

    auto* sportLabel = new BrutalistSectionLabel(QStringLiteral("SPORT"), locked, form);
    sportChips_ = new BrutalistChipGroup(createTemplateSports(), sport_, form);
    sportChips_->setObjectName(QStringLiteral("templateSport"));
    sportChips_->setLocked(isEditing());
    connect(sportChips_, &BrutalistChipGroup::changed, this, [this](const QString& value) {
        // The same guard as for the activity: the sport of an existing template cannot change
        // here.
        if (isEditing()) return;
        sport_ = value;
        sportChips_->setSelected(value);
    });
    builder.gap(16).field(sportLabel, sportChips_, 8);

    auto* durationLabel = new BrutalistSectionLabel(QStringLiteral("EXPECTED DURATION"), QStringLiteral("(MIN)"), form);
    BrutalistTextField::Options durationOptions;
    durationOptions.hint = QStringLiteral("E.G. 90");
    durationOptions.keyboardType = KeyboardType::number;
    durationOptions.digitsOnly = true;
    // With digits only and at most four of them, typed input ends at 9999, far inside the range
    // that templateFor parses.
    durationOptions.maxLength = 4;
    durationField_ = new BrutalistTextField(durationController_, durationOptions, form);
    durationField_->setObjectName(QStringLiteral("templateDuration"));
    durationField_->editor()->setAccessibleName(QStringLiteral("EXPECTED DURATION"));
    connect(durationField_, &BrutalistTextField::submitted, this, &CreateTemplateSheet::submit);
    builder.gap(16).field(durationLabel, durationField_, 8).gap(16);
    publicToggle_ = addTemplatePublicToggle(builder, isPublic_);
    return form;
}

QWidget* CreateTemplateSheet::buildFooter() {
    // Built while isSubmitting_ is still false, so submitLabel gives the idle text. actions_ is
    // kept whole because setSubmitting later hands it to setTemplateFormBusy.
    actions_ = templateFormFooter(this, QStringLiteral("createTemplateFooter"), submitLabel(), editing_ ? DesktopIcons::check() : DesktopIcons::add());
    cancelButton_ = actions_.cancel;
    submitButton_ = actions_.primary;
    connect(cancelButton_, &KvButtonBase::tapped, this, [this] {
        if (!isSubmitting_) close();
    });
    connect(submitButton_, &KvButtonBase::tapped, this, &CreateTemplateSheet::submit);
    return actions_.footer;
}

QString CreateTemplateSheet::submitLabel() const {
    if (isSubmitting_) return editing_ ? QStringLiteral("SAVING…") : QStringLiteral("CREATING…");
    return editing_ ? QStringLiteral("SAVE CHANGES") : QStringLiteral("CREATE TEMPLATE");
}

void CreateTemplateSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box is inset by 1 pixel, half of the border's 2, so that a stroke centred on its edge is
    // not cut off by the widget. The layout margins of 2 keep the children clear of it.
    KvPaint::box(p, QRectF(rect()).adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, tokens().surface, KorvaneTheme::getBorderColor(this), 2);
}

// Moves the focus through a fixed list of stops instead of every child, so Tab passes a whole
// choice group in one step. When templateFormFocusStep returns false, the default order of the
// base class applies.
bool CreateTemplateSheet::focusNextPrevChild(bool next) {
    // One stop for each choice group: its selected entry, else its first.
    const auto groupStop = [](const QList<KvButtonBase*>& pieces, KvButtonBase* selected) -> QWidget* {
        if (selected) return selected;
        return pieces.isEmpty() ? nullptr : pieces.first();
    };
    const QList<QWidget*> stops = {closeButton_, nameField_->editor(), descriptionField_->editor(),
                                   groupStop(activityControl_->segments(), activityControl_->segment(activity_)),
                                   groupStop(sportChips_->chips(), sportChips_->chip(sport_)), durationField_->editor(), publicToggle_,
                                   cancelButton_, submitButton_};
    // A focused entry of a group that is not its stop counts as the group's stop.
    const auto sameStop = [this](QWidget* focused, QWidget* stop) {
        // With RUGBY selected and the focus on HOCKEY, the sport stop is the RUGBY chip. Both have
        // sportChips_ as parent, so HOCKEY counts as that stop and Tab goes on to the duration.
        // The second condition limits this to the two groups, as other stops may share a parent
        // and still be separate.
        return stop->parentWidget() == focused->parentWidget() &&
               (focused->parentWidget() == activityControl_ || focused->parentWidget() == sportChips_);
    };
    return templateFormFocusStep(stops, next, form_, scroll_, sameStop) || KvWidget::focusNextPrevChild(next);
}

// The task can outlive the sheet, so it gets a QPointer, which turns null when the sheet is
// destroyed, and not a bare this.
void CreateTemplateSheet::submit() { spawn(runSubmit(QPointer<CreateTemplateSheet>(this)), "CreateTemplateSheet.submit"); }

void CreateTemplateSheet::setSubmitting(bool submitting) {
    // Must come before the next line, since submitLabel picks its text by this flag.
    isSubmitting_ = submitting;
    setTemplateFormBusy(actions_, submitting, submitLabel());
}

void CreateTemplateSheet::close(std::optional<QString> result) {
    // With a result the route ends carrying the template's id; a cancelled dialog ends without a
    // value.
    if (result) closeRouteOf(this, *result);
    else closeRouteOf(this);
}

bool CreateTemplateSheet::isStillShown() const { return templateFormShown(this); }

QCoro::Task<void> CreateTemplateSheet::runSubmit(QPointer<CreateTemplateSheet> self) {
    // Stops a second submit, for example Enter in a field after a press on the button. The flag is
    // set below before the first co_await, so no other call can slip in between this test and that
    // step.
    if (!self || self->isSubmitting_) co_return;
    if (!self->nameField_->validate()) co_return;
    ProviderContainer* container = ProviderContainer::of(self.data());
    const QString userId = templateFormUserId(self, container);
    // Returns before the form is marked busy, so it stays usable when there is no user id.
    if (userId.isEmpty()) co_return;
    self->setSubmitting(true);
    SessionTemplateModel templ = self->templateFor(userId);
    const bool editing = self->isEditing();
    // Name and id are copied now because templ is moved into the notifier below. The id is already
    // final for an edit; for a creation the awaited result replaces it.
    const QString name = templ.name;
    std::optional<QString> id = templ.id;
    TemplateNotifier& notifier = container->notifier(templateProvider);
    std::exception_ptr failure;
    try {
        if (editing) {
            auto updated = notifier.updateTemplate(std::move(templ));
            co_await std::move(updated);
        } else {
            auto created = notifier.createTemplate(std::move(templ));
            id = co_await std::move(created);
        }
    } catch (...) {
        // Only stored here, so that the test whether the sheet still exists comes once, before
        // either outcome touches it.
        failure = std::current_exception();
    }
    // During the await the sheet may have been destroyed, or its route closed while the object
    // still lives. Either way the task ends without a message, even if the save succeeded.
    if (!self || !self->isStillShown()) co_return;
    if (failure) {
        // The dialog stays open with its input, and clearing the flag lets the user submit or
        // close again.
        self->setSubmitting(false);
        const QString prefix = editing ? QStringLiteral("Failed to update template: ") : QStringLiteral("Failed to create template: ");
        createTemplateSnack(self->window(), SnackbarMessenger::of(self), prefix + exceptionText(failure), SnackbarType::error);
        co_return;
    }
    // Taken before the dialog goes: the message shows on the window after it.
    QWidget* window = self->window();
    SnackbarMessenger* messenger = SnackbarMessenger::of(self);
    // isSubmitting_ stays true on this path, so no further submit can start while the dialog is
    // closing. From here on only the local copies are used, as self may become null.
    self->close(id);
    createTemplateSnack(window, messenger,
                        (editing ? QStringLiteral("Template updated: ") : QStringLiteral("Template created: ")) + name, SnackbarType::success);
}

} // namespace kv
