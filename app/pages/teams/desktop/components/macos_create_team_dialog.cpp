#include "app/pages/teams/desktop/components/macos_create_team_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/utils/form_validators.h"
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

QCoro::Task<std::optional<bool>> createTeamNoContainer() { co_return std::nullopt; }

KvFormField* createTeamText(const QString& label, TextController* controller, const QString& hint, QWidget* parent,
                            KeyboardType keyboard = KeyboardType::text, int lines = 1, std::optional<int> maxLength = {}) {
    KvFormField::Options o;
    o.controller = controller;
    o.hint = hint;
    o.keyboardType = keyboard;
    o.maxLines = lines;
    o.maxLength = maxLength;
    return new KvFormField(label, o, parent);
}

QHBoxLayout* createTeamPair(QWidget* a, QWidget* b) {
    auto* h = new QHBoxLayout;
    h->setSpacing(14);
    h->addWidget(a, 1, Qt::AlignTop);
    h->addWidget(b, 1, Qt::AlignTop);
    return h;
}

} // namespace

QCoro::Task<std::optional<bool>> MacOSCreateTeamDialog::show(const QWidget* context) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return createTeamNoContainer();
    auto* form = new MacOSCreateTeamDialog(*container);
    KvDialog* dialog = form->frame();
    RouteStyle style;
    style.kind = RouteStyle::Kind::dialog;
    style.insets = QMargins(40, 32, 40, 32);
    style.fixedWidth = dialog->options().width;
    style.barrierDismissible = false;
    return showRoute<bool>(context, new OverlayRoute(dialog, style));
}

MacOSCreateTeamDialog::MacOSCreateTeamDialog(ProviderContainer& container, QWidget* parent)
    : KvWidget(parent), container_(container), form_(new CreateTeamForm(container, this)) {
    setObjectName(QStringLiteral("MacOSCreateTeamDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    column->addWidget(new TeamSectionHeader(QStringLiteral("Required"), this));
    KvFormField::Options nameOptions;
    nameOptions.controller = form_->name();
    nameOptions.hint = QStringLiteral("e.g. U16 Boys");
    nameOptions.autofocus = true;
    name_ = new KvFormField(QStringLiteral("Team Name"), nameOptions, this);
    name_->setObjectName(QStringLiteral("teamNameField"));
    column->addWidget(name_);
    sport_ = form_->sportChoice(QStringLiteral("Sport"), QStringLiteral("Select sport"), false, this);
    column->addWidget(sport_);

    column->addSpacing(6);
    column->addWidget(new TeamSectionHeader(QStringLiteral("Details"), this));
    column->addLayout(createTeamPair(form_->ageGroupChoice(QStringLiteral("Age Group"), QStringLiteral("Select age group"), this),
                                     form_->levelChoice(QStringLiteral("Level"), QStringLiteral("Select level"), this)));
    location_ = createTeamText(QStringLiteral("Location"), form_->location(), QStringLiteral("City or venue"), this);
    auto* season = createTeamText(QStringLiteral("Season"), form_->season(), QStringLiteral("e.g. 2026"), this);
    column->addLayout(createTeamPair(location_, season));
    email_ = createTeamText(QStringLiteral("Contact Email"), form_->contactEmail(), QStringLiteral("coach@club.com"), this,
                            KeyboardType::emailAddress);
    email_->setObjectName(QStringLiteral("teamEmailField"));
    column->addWidget(email_);
    description_ = createTeamText(QStringLiteral("Description"), form_->description(),
                                  QStringLiteral("Short note about the squad (optional)"), this, KeyboardType::multiline, 3, 240);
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
    connect(form_, &CreateTeamForm::sportChanged, this, [this] {
        sportError_.reset();
        refreshErrors();
    });
    connect(form_, &CreateTeamForm::busyChanged, this, [this](bool busy) {
        if (frame_) frame_->setBusy(busy);
    });
    // Enter in a one-line field submits.
    for (KvFormField* f : {name_, location_, season, email_})
        if (auto* line = qobject_cast<QLineEdit*>(f->editor())) connect(line, &QLineEdit::returnPressed, this, [this] { requestSubmit(); });
}

MacOSCreateTeamDialog::~MacOSCreateTeamDialog() = default;

KvDialog* MacOSCreateTeamDialog::frame() {
    if (frame_) return frame_;
    KvDialog::Options options;
    options.width = 520;
    options.primary = KvDialogAction{.label = QStringLiteral("CREATE")};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    options.busy = form_->isBusy();
    auto* scroll = new KvScrollArea(this, Qt::Vertical);
    scroll->setObjectName(QStringLiteral("createTeamScroll"));
    scroll->setMaximumHeight(560);
    frame_ = new KvDialog(QStringLiteral("Create Team"), KvDialog::body(scroll), options);
    frame_->setObjectName(QStringLiteral("createTeamDialog"));
    connect(frame_, &KvDialog::primaryPressed, this, [this] { requestSubmit(); });
    connect(frame_, &KvDialog::secondaryPressed, this, [this] { closeRouteOf(frame_, false); });
    frame_->installEventFilter(this);
    return frame_;
}

bool MacOSCreateTeamDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (!form_->isBusy()) closeRouteOf(frame_, false);
        return true;
    }
    return KvWidget::eventFilter(watched, event);
}

void MacOSCreateTeamDialog::requestSubmit() {
    if (submitting_ || form_->isBusy()) return;
    spawn(submit(), "MacOSCreateTeamDialog.submit");
}

void MacOSCreateTeamDialog::refreshErrors() {
    name_->setErrorText(nameError_);
    sport_->setErrorText(sportError_);
    email_->setErrorText(emailError_);
}

bool MacOSCreateTeamDialog::validate() {
    nameError_ = CreateTeamForm::nameError(name_->text());
    const std::optional<QString> sport = form_->heldTeam().sport;
    sportError_ = !sport || sport->isEmpty() ? std::optional<QString>(QStringLiteral("Please select a sport")) : std::nullopt;
    // A contact e-mail of blanks counts as empty.
    const QString email = email_->text();
    emailError_ = email.trimmed().isEmpty() ? std::nullopt : FormValidators::emailValidator(email);
    refreshErrors();
    return !nameError_ && !sportError_ && !emailError_;
}

QCoro::Task<void> MacOSCreateTeamDialog::submit() {
    QPointer<MacOSCreateTeamDialog> self(this);
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    if (!validate()) co_return;
    submitting_ = true;
    QPointer<QWidget> host = frame_ ? frame_->window() : QWidget::window();
    std::exception_ptr failure;
    try {
        co_await form_->insert(form_->heldTeam());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    submitting_ = false;
    if (failure) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to create team. Please try again."));
        co_return;
    }
    closeRouteOf(frame_, true);
    if (host) StandardSnackbarVariants::success(host, QStringLiteral("Team created successfully"));
}

} // namespace kv
