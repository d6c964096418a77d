/*
 * Builds the form for a new team and carries its entries to an insert. The fields edit controllers
 * owned by one CreateTeamForm, which also holds the choices and the busy state, so the page keeps
 * no copy of the entries. The button and the Enter key both go through requestSubmit(), which
 * starts the submit() coroutine unless one is already running. That validates, takes the team from
 * the form and awaits the insert, then either leaves the page or reports an error and stays.
 */
#include "app/pages/teams/add_team.h"

#include "app/config/route_paths.h"
#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/desktop_icons.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/team_model.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/team_form_page.h"
#include "app/utils/form_validators.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/log_categories.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Validators run on every edit; the page shows their messages only once submitted.
std::optional<QString> addTeamEmail(const std::optional<QString>& text) {
    // The email is optional: missing or empty text passes, and anything else, even a single space,
    // goes to the shared validator.
    if (!text || text->isEmpty()) return std::nullopt;
    return FormValidators::emailValidator(text);
}

} // namespace

AddTeam::AddTeam(ProviderContainer& container, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation), form_(new CreateTeamForm(container, this)) {
    setObjectName(QStringLiteral("AddTeam"));
    const TeamFormPage page = makeTeamFormPage(this, QStringLiteral("Create Team"), QStringLiteral("addTeamFields"),
                                               [this] { navigation_.backOr(paths::teams()); });
    // validate() checks the fields through this column, so a new field must be placed under it to
    // be checked.
    column_ = page.column;
    QVBoxLayout* fields = page.fields;
    name_ = new KvFormField(QStringLiteral("Team Name"),
                            {.controller = form_->name(),
                             .validator = [](const std::optional<QString>& t) { return CreateTeamForm::nameError(t.value_or(QString())); },
                             .hint = QStringLiteral("Enter Team Name")},
                            column_);
    name_->setObjectName(QStringLiteral("teamNameField"));
    fields->addWidget(name_);
    sport_ = form_->sportChoice(QStringLiteral("Sport"), QStringLiteral("Select Sport"), true, column_);
    fields->addWidget(sport_);
    fields->addWidget(form_->ageGroupChoice(QStringLiteral("Age Group"), QStringLiteral("Select Age Group"), column_));
    fields->addWidget(form_->levelChoice(QStringLiteral("Level"), QStringLiteral("Select Level"), column_));
    location_ = new KvFormField(QStringLiteral("Location"), {.controller = form_->location(), .hint = QStringLiteral("Enter location or venue")}, column_);
    fields->addWidget(location_);
    email_ = new KvFormField(QStringLiteral("Contact Email"),
                             {.controller = form_->contactEmail(), .validator = &addTeamEmail, .hint = QStringLiteral("Enter contact email (optional)"),
                              .keyboardType = KeyboardType::emailAddress},
                             column_);
    email_->setObjectName(QStringLiteral("teamEmailField"));
    fields->addWidget(email_);
    auto* season = new KvFormField(QStringLiteral("Season"), {.controller = form_->season(), .hint = QStringLiteral("e.g., 2024")}, column_);
    fields->addWidget(season);
    fields->addWidget(new KvFormField(QStringLiteral("Description"),
                                      {.controller = form_->description(), .hint = QStringLiteral("Enter team description (optional)"), .maxLines = 3,
                                       .keyboardType = KeyboardType::multiline},
                                      column_));
    fields->addSpacing(8);
    submit_ = KvButton::primary(QStringLiteral("Create Team"), {}, form_->isBusy(), column_);
    submit_->setObjectName(QStringLiteral("createTeamButton"));
    submit_->setFixedHeight(48);
    submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fields->addWidget(submit_);
    fields->addStretch(1);
    connect(submit_, &KvButtonBase::tapped, this, [this] { requestSubmit(); });
    connect(form_, &CreateTeamForm::busyChanged, submit_, &KvButton::setBusy);
    // Choosing a sport clears its error at once. Losing the choice raises none here; that waits
    // for the next validate().
    connect(form_, &CreateTeamForm::sportChanged, this, [this] {
        if (form_->sport()) sport_->setErrorText(std::nullopt);
    });
    // The multiline description is not in this list, so Enter there is not wired to submit.
    submitTeamOnEnter({name_, location_, email_, season}, this, [this] { requestSubmit(); });

    // The form column, 400 wide on wider windows, scrolling.
    scrollTeamFormPage(this, page);
    layoutWidth();
}

AddTeam::~AddTeam() = default;

// The window's width decides, not the page's. Above 600 the column is fixed at 400 + 48 = 448; at
// exactly 600 it is already flexible. setFixedWidth() sets both minimum and maximum, so both must
// be released, or the column would stay at 448 after the window shrinks.
void AddTeam::layoutWidth() {
    const int windowWidth = window() ? window()->width() : width();
    if (windowWidth > 600) column_->setFixedWidth(kFieldWidth + 48);
    else {
        column_->setMinimumWidth(0);
        column_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void AddTeam::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    layoutWidth();
}

// A second tap or Enter during an insert is dropped without a message. submit() does not test this
// itself, so input handlers should come through here.
void AddTeam::requestSubmit() {
    if (submitting_ || form_->isBusy()) return;
    spawn(submit(), "AddTeam.submit");
}

// Both checks run before they are combined, so a bad field and a missing sport are reported
// together. A sport that is present clears its earlier error.
bool AddTeam::validate() {
    const bool fields = KvForm::validate(column_);
    const bool sport = form_->sport().has_value();
    sport_->setErrorText(sport ? std::nullopt : std::optional<QString>(QStringLiteral("Please select a sport")));
    return fields && sport;
}

QCoro::Task<void> AddTeam::submit() {
    QPointer<AddTeam> self(this);
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    if (!validate()) co_return;
    const TeamModel team = form_->heldTeam();
    // validate() asks only whether the form holds a sport; this also stops an empty one. The log
    // lines below dereference team.sport and rely on it.
    if (!team.sport || team.sport->isEmpty()) {
        StandardSnackbarVariants::error(this, QStringLiteral("Please select a sport"));
        co_return;
    }
    qCDebug(kvApp).noquote() << "Creating team with: name=" + team.name.value_or(QString()) + ", sport=" + *team.sport;
    submitting_ = true;
    // The exception is held until after the catch, so that one check of self covers success and
    // failure alike.
    std::exception_ptr failure;
    try {
        co_await form_->insert(team);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page can be destroyed while the insert is awaited. From here no member may be touched
    // unless self is still set.
    if (!self) co_return;
    submitting_ = false;
    if (failure) {
        qCDebug(kvApp).noquote() << "Team state was: name=" + team.name.value_or(QString()) + ", sport=" + *team.sport;
        StandardSnackbarVariants::error(this, QStringLiteral("An error occurred. Please try again."));
        co_return;
    }
    StandardSnackbarVariants::success(this, QStringLiteral("Team Created Successfully"));
    // Comes last because leaving may destroy the page, which the success message still needs.
    navigation_.backOr(paths::teams());
}

void AddTeam::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
