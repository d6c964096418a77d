#include "app/pages/teams/edit/macos_edit_team_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/edit/edit_team_form.h"
#include "app/providers/teams/teams_provider.h"
#include "app/utils/form_validators.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

QCoro::Task<std::optional<bool>> editTeamNoContainer() { co_return std::nullopt; }

KvFormField* editTeamText(const QString& label, TextController* controller, const QString& hint, QWidget* parent,
                          KeyboardType keyboard = KeyboardType::text, int lines = 1, std::optional<int> maxLength = {}) {
    KvFormField::Options o;
    o.controller = controller;
    o.hint = hint;
    o.keyboardType = keyboard;
    o.maxLines = lines;
    o.maxLength = maxLength;
    return new KvFormField(label, o, parent);
}

QHBoxLayout* editTeamPair(QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->setSpacing(14);
    h->addWidget(a, 1, Qt::AlignTop);
    h->addWidget(b, 1, Qt::AlignTop);
    return h;
}

std::optional<QString> editTeamOrNone(const TextController* c) {
    const QString t = c->text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

QCoro::Task<std::optional<bool>> MacOSEditTeamDialog::show(const QWidget* context, TeamModel team) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return editTeamNoContainer();
    auto* form = new MacOSEditTeamDialog(*container, std::move(team));
    KvDialog* dialog = form->frame();
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.fixedWidth = dialog->options().width;
    style.barrierDismissible = false;
    return showRoute<bool>(context, new OverlayRoute(dialog, style));
}

MacOSEditTeamDialog::MacOSEditTeamDialog(ProviderContainer& container, TeamModel team, QWidget* parent)
    : KvWidget(parent), container_(container),
      form_(new EditTeamForm(container, std::move(team), EditTeamForm::StoredLevel::asStored, this)) {
    setObjectName(QStringLiteral("MacOSEditTeamDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    KvFormField::Options nameOptions;
    nameOptions.controller = form_->name();
    nameOptions.hint = QStringLiteral("e.g. U16 Boys");
    nameOptions.autofocus = true;
    name_ = new KvFormField(QStringLiteral("Team Name"), nameOptions, this);
    name_->setObjectName(QStringLiteral("teamNameField"));
    column->addWidget(name_);
    sport_ = form_->sportChoice(QStringLiteral("Sport"), QStringLiteral("Select sport"), EditTeamForm::StoredSportAt::last, this);
    level_ = form_->levelChoice(QStringLiteral("Level"), QStringLiteral("Select level"), this);
    column->addLayout(editTeamPair(sport_, level_));
    auto* season = editTeamText(QStringLiteral("Season"), form_->season(), QStringLiteral("e.g. 2026"), this);
    column->addLayout(editTeamPair(form_->ageGroupChoice(QStringLiteral("Age Group"), QStringLiteral("Select age group"), this), season));
    location_ = editTeamText(QStringLiteral("Location"), form_->location(), QStringLiteral("City or venue"), this);
    column->addWidget(location_);
    email_ = editTeamText(QStringLiteral("Contact Email"), form_->contactEmail(), QStringLiteral("coach@club.com"), this,
                          KeyboardType::emailAddress);
    email_->setObjectName(QStringLiteral("teamEmailField"));
    column->addWidget(email_);
    description_ = editTeamText(QStringLiteral("Description"), form_->description(), QStringLiteral("Short note about the squad (optional)"),
                                this, KeyboardType::multiline, 3, 240);
    column->addWidget(description_);

    connect(name_, &KvFormField::changed, this, [this] {
        if (!nameError_) return;
        nameError_.reset();
        refreshErrors();
    });
    connect(email_, &KvFormField::changed, this, [this] {
        if (!emailError_) return;
        emailError_.reset();
        refreshErrors();
    });
    connect(form_, &EditTeamForm::sportChanged, this, [this] {
        sportError_.reset();
        refreshErrors();
    });
    connect(form_, &EditTeamForm::savingChanged, this, [this](bool saving) {
        if (frame_) frame_->setBusy(saving);
    });
    for (KvFormField* f : {name_, location_, season, email_})
        if (auto* line = qobject_cast<QLineEdit*>(f->editor())) connect(line, &QLineEdit::returnPressed, this, [this] { requestSave(); });
}

MacOSEditTeamDialog::~MacOSEditTeamDialog() = default;

KvDialog* MacOSEditTeamDialog::frame() {
    if (frame_) return frame_;
    KvDialog::Options options;
    options.width = 520;
    options.primary = KvDialogAction{.label = QStringLiteral("SAVE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* scroll = new KvScrollArea(this, Qt::Vertical);
    scroll->setObjectName(QStringLiteral("editTeamScroll"));
    scroll->setMaximumHeight(560);
    frame_ = new KvDialog(QStringLiteral("Edit Team"), KvDialog::body(scroll), options);
    frame_->setObjectName(QStringLiteral("editTeamDialog"));
    connect(frame_, &KvDialog::primaryPressed, this, [this] { requestSave(); });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(frame_, false); });
    frame_->installEventFilter(this);
    return frame_;
}

bool MacOSEditTeamDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (!form_->isSaving()) closeRouteOf(frame_, false);
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSEditTeamDialog::requestSave() {
    if (form_->isSaving()) return;
    spawn(save(), "MacOSEditTeamDialog.save");
}

void MacOSEditTeamDialog::refreshErrors() {
    name_->setErrorText(nameError_);
    sport_->setErrorText(sportError_);
    email_->setErrorText(emailError_);
}

bool MacOSEditTeamDialog::validate() {
    // A name of blanks is refused too.
    nameError_ = CreateTeamForm::nameError(name_->text());
    sportError_ = form_->sportError();
    const QString email = email_->text();
    emailError_ = email.trimmed().isEmpty() ? std::nullopt : FormValidators::emailValidator(email);
    refreshErrors();
    return !nameError_ && !sportError_ && !emailError_;
}

TeamModel MacOSEditTeamDialog::changedTeam() const {
    TeamModel team = form_->team();
    team.name = form_->name()->text().trimmed();
    team.sport = form_->sport() ? std::optional<QString>(form_->sport()->toLower()) : std::nullopt;
    team.description = editTeamOrNone(form_->description());
    team.location = editTeamOrNone(form_->location());
    team.contact_email = editTeamOrNone(form_->contactEmail());
    team.season = editTeamOrNone(form_->season());
    team.age_group = form_->ageGroup();
    team.level = form_->level();
    return team;
}

QCoro::Task<void> MacOSEditTeamDialog::save() {
    QPointer<MacOSEditTeamDialog> self(this);
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    if (!validate()) co_return;
    form_->setSaving(true);
    ProviderContainer* c = &container_;
    const TeamModel team = changedTeam();
    QPointer<QWidget> host = frame_ ? frame_->window() : QWidget::window();
    std::optional<QString> failure;
    try {
        co_await updateTeam(c, team);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!self) co_return;
    form_->setSaving(false);
    if (failure) {
        qCDebug(kvApp).noquote() << "Error updating team:" << *failure;
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to update team. Please try again."));
        co_return;
    }
    closeRouteOf(frame_, true);
    if (host) StandardSnackbarVariants::success(host, QStringLiteral("Team updated successfully"));
}

} // namespace kv
