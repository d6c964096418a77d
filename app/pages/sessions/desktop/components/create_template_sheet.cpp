#include "app/pages/sessions/desktop/components/create_template_sheet.h"

#include "app/components/brutalist_chip_group.h"
#include "app/components/brutalist_close_button.h"
#include "app/components/brutalist_icon_tile.h"
#include "app/components/brutalist_primary_button.h"
#include "app/components/brutalist_secondary_button.h"
#include "app/components/brutalist_section_label.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/brutalist_style.h"
#include "app/components/brutalist_text_field.h"
#include "app/components/brutalist_toggle_row.h"
#include "app/components/kv_label.h"
#include "app/components/text_controller.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/session_template_model.h"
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
constexpr int kCreateTemplatePad = 20;

const QList<BrutalistOption>& createTemplateActivities() {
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
    return activity == QStringLiteral("match") ? QStringLiteral("match") : QStringLiteral("training");
}

// The footer's rule above its buttons.
class CreateTemplateFooter : public KvWidget {
public:
    explicit CreateTemplateFooter(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        KvPaint::hline(p, 0, width(), 0, KorvaneTheme::getBorderColor(this));
    }
};

// A plain snack bar on a window, through the window's messenger.
void createTemplateSnack(QWidget* window, SnackbarMessenger* messenger, const QString& message, SnackbarType type) {
    if (!window || !messenger) return;
    auto* bar = new KvSnackBar(message, type, std::chrono::seconds(4), window);
    bar->setObjectName(QStringLiteral("createTemplateSnackbar"));
    messenger->show(bar);
}

} // namespace

CreateTemplateSheet::CreateTemplateSheet(QString activity, std::optional<QString> initialSport, const SessionTemplateModel* sessionTemplate,
                                         QWidget* parent)
    : KvWidget(parent), editing_(sessionTemplate ? std::make_unique<SessionTemplateModel>(*sessionTemplate) : nullptr),
      nameController_(new TextController(QString(), this)), descriptionController_(new TextController(QString(), this)),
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
    scroll_ = new KvScrollArea(form_, Qt::Vertical, this);
    scroll_->setObjectName(QStringLiteral("createTemplateScroll"));
    scroll_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(scroll_, 1);
    column->addWidget(buildFooter());
}

CreateTemplateSheet::~CreateTemplateSheet() = default;

QCoro::Task<std::optional<QString>> CreateTemplateSheet::show(const QWidget* context, QString activity, std::optional<QString> initialSport) {
    auto* sheet = new CreateTemplateSheet(std::move(activity), std::move(initialSport), nullptr);
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(16, 16, 16, 16);
    style.maxWidth = 560;
    style.maxHeightFactor = 0.9;
    style.barrierDismissible = true;
    return showRoute<QString>(context, new OverlayRoute(sheet, style));
}

QCoro::Task<std::optional<QString>> CreateTemplateSheet::showEdit(const QWidget* context, const SessionTemplateModel& sessionTemplate) {
    auto* sheet = new CreateTemplateSheet(QString(), std::nullopt, &sessionTemplate);
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(16, 16, 16, 16);
    style.maxWidth = 560;
    style.maxHeightFactor = 0.9;
    style.barrierDismissible = true;
    return showRoute<QString>(context, new OverlayRoute(sheet, style));
}

SessionTemplateModel CreateTemplateSheet::templateFor(const QString& userId) const {
    SessionTemplateModel t;
    bool ok = false;
    const QString durationText = durationController_->text().trimmed();
    const qlonglong minutes = durationText.toLongLong(&ok);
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
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("createTemplateHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kCreateTemplatePad, 18, kCreateTemplatePad, 16);
    row->setSpacing(12);
    const KvIcon icon = editing_ ? DesktopIcons::edit() : KvIcon::material(kCreateTemplateAddBox);
    row->addWidget(new BrutalistIconTile(icon, header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new KvLabel(editing_ ? QStringLiteral("EDIT TEMPLATE") : QStringLiteral("CREATE TEMPLATE"), KvTheme::sans(16, 800, {}, 1.2, 1.2),
                              KvColor::ink, header);
    title->setObjectName(QStringLiteral("createTemplateTitle"));
    texts->addWidget(title);
    auto* subtitle = new KvLabel(editing_ ? QStringLiteral("Update template details") : QStringLiteral("A reusable session structure"),
                                 KvTheme::sans(12, 400, {}, 1.3), KvColor::inkMuted, header);
    subtitle->setReadableOn(KvColor::surface);
    subtitle->setEllipsis(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    closeButton_ = new BrutalistCloseButton(header);
    connect(closeButton_, &KvButtonBase::tapped, this, [this] {
        if (!isSubmitting_) close();
    });
    row->addWidget(closeButton_, 0, Qt::AlignTop);
    return header;
}

QWidget* CreateTemplateSheet::buildForm() {
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("createTemplateForm"));
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(kCreateTemplatePad, 4, kCreateTemplatePad, kCreateTemplatePad);
    v->setSpacing(0);
    const QString locked = editing_ ? QStringLiteral("(LOCKED)") : QString();

    v->addWidget(new BrutalistSectionLabel(QStringLiteral("TEMPLATE NAME"), {}, form));
    v->addSpacing(8);
    BrutalistTextField::Options nameOptions;
    nameOptions.hint = QStringLiteral("E.G. RUGBY MATCH-DAY WARMUP");
    nameOptions.validator = &FormValidators::templateNameValidator;
    nameOptions.errorColor = BrutalistStyle::errorRed();
    nameField_ = new BrutalistTextField(nameController_, nameOptions, form);
    nameField_->setObjectName(QStringLiteral("templateName"));
    nameField_->editor()->setAccessibleName(QStringLiteral("TEMPLATE NAME"));
    connect(nameField_, &BrutalistTextField::submitted, this, &CreateTemplateSheet::submit);
    v->addWidget(nameField_);

    v->addSpacing(16);
    v->addWidget(new BrutalistSectionLabel(QStringLiteral("DESCRIPTION"), QStringLiteral("(OPTIONAL)"), form));
    v->addSpacing(8);
    BrutalistTextField::Options descriptionOptions;
    descriptionOptions.hint = QStringLiteral("WHAT IS THIS TEMPLATE FOR?");
    descriptionOptions.lines = 3;
    descriptionField_ = new BrutalistTextField(descriptionController_, descriptionOptions, form);
    descriptionField_->setObjectName(QStringLiteral("templateDescription"));
    descriptionField_->editor()->setAccessibleName(QStringLiteral("DESCRIPTION"));
    v->addWidget(descriptionField_);

    v->addSpacing(16);
    v->addWidget(new BrutalistSectionLabel(QStringLiteral("ACTIVITY"), locked, form));
    v->addSpacing(8);
    activityControl_ = new BrutalistSegmented(createTemplateActivities(), activity_, form);
    activityControl_->setObjectName(QStringLiteral("templateActivity"));
    activityControl_->setLocked(isEditing());
    connect(activityControl_, &BrutalistSegmented::changed, this, [this](const QString& value) {
        if (isEditing()) return;
        activity_ = value;
        activityControl_->setSelected(value);
    });
    v->addWidget(activityControl_);

    v->addSpacing(16);
    v->addWidget(new BrutalistSectionLabel(QStringLiteral("SPORT"), locked, form));
    v->addSpacing(8);
    sportChips_ = new BrutalistChipGroup(createTemplateSports(), sport_, form);
    sportChips_->setObjectName(QStringLiteral("templateSport"));
    sportChips_->setLocked(isEditing());
    connect(sportChips_, &BrutalistChipGroup::changed, this, [this](const QString& value) {
        if (isEditing()) return;
        sport_ = value;
        sportChips_->setSelected(value);
    });
    v->addWidget(sportChips_);

    v->addSpacing(16);
    v->addWidget(new BrutalistSectionLabel(QStringLiteral("EXPECTED DURATION"), QStringLiteral("(MIN)"), form));
    v->addSpacing(8);
    BrutalistTextField::Options durationOptions;
    durationOptions.hint = QStringLiteral("E.G. 90");
    durationOptions.keyboardType = KeyboardType::number;
    durationOptions.digitsOnly = true;
    durationOptions.maxLength = 4;
    durationField_ = new BrutalistTextField(durationController_, durationOptions, form);
    durationField_->setObjectName(QStringLiteral("templateDuration"));
    durationField_->editor()->setAccessibleName(QStringLiteral("EXPECTED DURATION"));
    connect(durationField_, &BrutalistTextField::submitted, this, &CreateTemplateSheet::submit);
    v->addWidget(durationField_);

    v->addSpacing(16);
    publicToggle_ = new BrutalistToggleRow(QStringLiteral("MAKE TEMPLATE PUBLIC"),
                                           QStringLiteral("Allow other coaches in your organization to use this template"), isPublic_, form);
    connect(publicToggle_, &BrutalistToggleRow::changed, this, [this](bool value) {
        isPublic_ = value;
        publicToggle_->setValue(value);
    });
    v->addWidget(publicToggle_);
    return form;
}

QWidget* CreateTemplateSheet::buildFooter() {
    auto* footer = new CreateTemplateFooter(this);
    footer->setObjectName(QStringLiteral("createTemplateFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kCreateTemplatePad, 14, kCreateTemplatePad, 16);
    row->setSpacing(12);
    cancelButton_ = new BrutalistSecondaryButton(QStringLiteral("CANCEL"), footer);
    connect(cancelButton_, &KvButtonBase::tapped, this, [this] {
        if (!isSubmitting_) close();
    });
    submitButton_ = new BrutalistPrimaryButton(submitLabel(), editing_ ? DesktopIcons::check() : DesktopIcons::add(), footer);
    connect(submitButton_, &KvButtonBase::tapped, this, &CreateTemplateSheet::submit);
    row->addWidget(cancelButton_, 1);
    row->addWidget(submitButton_, 2);
    return footer;
}

QString CreateTemplateSheet::submitLabel() const {
    if (isSubmitting_) return editing_ ? QStringLiteral("SAVING…") : QStringLiteral("CREATING…");
    return editing_ ? QStringLiteral("SAVE CHANGES") : QStringLiteral("CREATE TEMPLATE");
}

int CreateTemplateSheet::heightForWidth(int w) const { return layout()->totalHeightForWidth(w); }

QSize CreateTemplateSheet::sizeHint() const { return QSize(560, heightForWidth(560)); }

void CreateTemplateSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(1, 1, -1, -1), BrutalistStyle::kRadius, tokens().surface, KorvaneTheme::getBorderColor(this), 2);
}

void CreateTemplateSheet::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    QMetaObject::invokeMethod(this, [self = QPointer<CreateTemplateSheet>(this)] {
        if (self && self->nameField_->editor()->isVisible()) self->nameField_->editor()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

bool CreateTemplateSheet::focusNextPrevChild(bool next) {
    // One stop for each choice group: its selected entry, else its first.
    const auto groupStop = [](const QList<KvButtonBase*>& pieces, KvButtonBase* selected) -> QWidget* {
        if (selected) return selected;
        return pieces.isEmpty() ? nullptr : pieces.first();
    };
    QList<QWidget*> candidates = {closeButton_, nameField_->editor(), descriptionField_->editor(),
                                  groupStop(activityControl_->segments(), activityControl_->segment(activity_)),
                                  groupStop(sportChips_->chips(), sportChips_->chip(sport_)), durationField_->editor(), publicToggle_,
                                  cancelButton_, submitButton_};
    QList<QWidget*> chain;
    for (QWidget* w : candidates)
        if (w && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) chain << w;
    if (chain.isEmpty()) return KvWidget::focusNextPrevChild(next);
    QWidget* focused = QApplication::focusWidget();
    qsizetype at = chain.indexOf(focused);
    // A focused entry of a group that is not its stop counts as the group's stop.
    if (at < 0 && focused)
        for (qsizetype i = 0; i < chain.size(); ++i)
            if (chain[i]->parentWidget() == focused->parentWidget() && (focused->parentWidget() == activityControl_ || focused->parentWidget() == sportChips_))
                at = i;
    const qsizetype n = chain.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (form_->isAncestorOf(chain[to])) scroll_->ensureWidgetVisible(chain[to], 0, 16);
    return true;
}

void CreateTemplateSheet::submit() { spawn(runSubmit(QPointer<CreateTemplateSheet>(this)), "CreateTemplateSheet.submit"); }

void CreateTemplateSheet::setSubmitting(bool submitting) {
    isSubmitting_ = submitting;
    submitButton_->setLoading(submitting);
    submitButton_->setLabel(submitLabel());
    submitButton_->setActive(!submitting);
    cancelButton_->setActive(!submitting);
}

void CreateTemplateSheet::close(std::optional<QString> result) {
    if (result) closeRouteOf(this, *result);
    else closeRouteOf(this);
}

bool CreateTemplateSheet::isStillShown() const {
    const OverlayRoute* route = OverlayRoute::of(this);
    return route ? !route->isClosed() : isVisible();
}

QCoro::Task<void> CreateTemplateSheet::runSubmit(QPointer<CreateTemplateSheet> self) {
    if (!self || self->isSubmitting_) co_return;
    if (!self->nameField_->validate()) co_return;
    ProviderContainer* container = ProviderContainer::of(self.data());
    const std::optional<UserModel> user = container ? container->read(userStateProvider) : std::nullopt;
    const QString userId = user ? user->id.value_or(QString()) : QString();
    if (userId.isEmpty()) {
        StandardSnackbarVariants::error(self, QStringLiteral("User not authenticated"));
        co_return;
    }
    self->setSubmitting(true);
    SessionTemplateModel templ = self->templateFor(userId);
    const bool editing = self->isEditing();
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
        failure = std::current_exception();
    }
    if (!self || !self->isStillShown()) co_return;
    if (failure) {
        self->setSubmitting(false);
        const QString prefix = editing ? QStringLiteral("Failed to update template: ") : QStringLiteral("Failed to create template: ");
        createTemplateSnack(self->window(), SnackbarMessenger::of(self), prefix + exceptionText(failure), SnackbarType::error);
        co_return;
    }
    // Taken before the dialog goes: the message shows on the window after it.
    QWidget* window = self->window();
    SnackbarMessenger* messenger = SnackbarMessenger::of(self);
    self->close(id);
    createTemplateSnack(window, messenger,
                        (editing ? QStringLiteral("Template updated: ") : QStringLiteral("Template created: ")) + name, SnackbarType::success);
}

} // namespace kv
