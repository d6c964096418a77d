/*
 * Lays out one column of labelled fields over the controllers and drop-downs of an EditTeamForm,
 * which holds the entered values and the saving flag. A tap on save or Enter leads to
 * requestSave(), then save(), which validates, builds the changed team and awaits the form's
 * send(). The form's signals feed back into the widgets: its saving flag sets the button busy and
 * a sport choice clears the sport error. The save button lives either at the end of the column or
 * in a pinned bar, and placeSaveBar() moves it as the window size changes.
 */
#include "app/pages/teams/edit/edit_team_page.h"

#include "app/config/route_paths.h"
#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/edit/edit_team_form.h"
#include "app/pages/teams/team_form_page.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kv {

// The form is made before the fields, since they are built on its controllers. With knownOnly a
// stored level such as "Academy" starts as no choice, which changedTeam() relies on to keep it.
EditTeamPage::EditTeamPage(ProviderContainer& container, TeamModel team, KvNavigator& navigation, QWidget* parent)
    : KvWidget(parent), container_(container), navigation_(navigation),
      form_(new EditTeamForm(container, std::move(team), EditTeamForm::StoredLevel::knownOnly, this)) {
    setObjectName(QStringLiteral("EditTeamPage"));
    const TeamFormPage page = makeTeamFormPage(this, QStringLiteral("Edit Team"), QStringLiteral("editTeamFields"),
                                               [this] { navigation_.backOr(paths::teams()); });
    column_ = page.column;
    fields_ = page.fields;
    // A name of blanks is refused too.
    name_ = new KvFormField(QStringLiteral("Team Name *"),
                            {.controller = form_->name(),
                             .validator = [](const std::optional<QString>& t) { return CreateTeamForm::nameError(t.value_or(QString())); },
                             .hint = QStringLiteral("Enter team name")},
                            column_);
    name_->setObjectName(QStringLiteral("teamNameField"));
    fields_->addWidget(name_);
    sport_ = form_->sportChoice(QStringLiteral("Sport *"), QStringLiteral("Select sport"), EditTeamForm::StoredSportAt::first, column_);
    fields_->addWidget(sport_);
    fields_->addWidget(form_->ageGroupChoice(QStringLiteral("Age Group"), QStringLiteral("Select age group"), column_));
    fields_->addWidget(form_->levelChoice(QStringLiteral("Level"), QStringLiteral("Select level"), column_));
    location_ = new KvFormField(QStringLiteral("Location"), {.controller = form_->location(), .hint = QStringLiteral("Venue or location")}, column_);
    fields_->addWidget(location_);
    // The page's own check lets an empty text pass but not one of blanks, unlike the dialog, where
    // blanks count as empty.
    email_ = new KvFormField(QStringLiteral("Contact Email"),
                             {.controller = form_->contactEmail(), .validator = &EditTeamForm::pageEmailError, .hint = QStringLiteral("coach@club.com"),
                              .keyboardType = KeyboardType::emailAddress},
                             column_);
    email_->setObjectName(QStringLiteral("teamEmailField"));
    fields_->addWidget(email_);
    auto* season = new KvFormField(QStringLiteral("Season"), {.controller = form_->season(), .hint = QStringLiteral("e.g. 2026")}, column_);
    fields_->addWidget(season);
    fields_->addWidget(new KvFormField(QStringLiteral("Description"),
                                       {.controller = form_->description(), .hint = QStringLiteral("Team description"), .maxLines = 3,
                                        .keyboardType = KeyboardType::multiline},
                                       column_));
    fields_->addSpacing(8);
    save_ = KvButton::primary(QStringLiteral("SAVE CHANGES"), {}, false, column_);
    save_->setObjectName(QStringLiteral("saveTeamButton"));
    save_->setFixedHeight(52);
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fields_->addWidget(save_);
    fields_->addStretch(1);
    connect(save_, &KvButtonBase::tapped, this, [this] { requestSave(); });
    connect(form_, &EditTeamForm::savingChanged, save_, &KvButton::setBusy);
    // The sport's error is set by hand in validate(), so it is also taken away by hand once a
    // sport is chosen.
    connect(form_, &EditTeamForm::sportChanged, this, [this] { sport_->setErrorText(std::nullopt); });
    submitTeamOnEnter({name_, location_, email_, season}, this, [this] { requestSave(); });

    scrollTeamFormPage(this, page);
    column_->setFixedWidth(448);
    placeSaveBar();
}

EditTeamPage::~EditTeamPage() = default;

// Pins by the shortest side of the window: 1024x560 gives 560 and pins, 1400x900 gives 900 and
// does not. Runs once from the constructor and again on each resize.
void EditTeamPage::placeSaveBar() {
    const QWidget* w = window();
    const QSize size = w ? w->size() : this->size();
    const bool pin = std::min(size.width(), size.height()) < 600;
    // Nothing moves unless the answer changed, so a run of resize events does not rebuild the bar.
    if (pin == pinned_ && (pinnedBar_ != nullptr) == pin) return;
    pinned_ = pin;
    if (pin) {
        fields_->removeWidget(save_);
        pinnedBar_ = new KeyboardPinnedBar(save_, QMargins(16, 10, 16, 10), this);
        layout()->addWidget(pinnedBar_);
    } else if (pinnedBar_) {
        // The button goes back to the column before the bar is deleted, as a child of the bar
        // would be deleted with it.
        save_->setParent(column_);
        // The last item of the column is its stretch, so count() - 1 puts the button just before
        // it.
        fields_->insertWidget(fields_->count() - 1, save_);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        save_->show();
        pinnedBar_->deleteLater();
        pinnedBar_ = nullptr;
    }
}

void EditTeamPage::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    placeSaveBar();
}

void EditTeamPage::requestSave() {
    if (form_->isSaving()) return;
    spawn(save(), "EditTeamPage.save");
}

// Both checks run before the result is formed, so a bad name and a missing sport are shown
// together.
bool EditTeamPage::validate() {
    const bool fields = KvForm::validate(column_);
    const std::optional<QString> sportError = form_->sportError();
    sport_->setErrorText(sportError);
    return fields && !sportError;
}

// Texts are set in the patch even when empty, so a cleared location is sent as "". The choices may
// be none, and a stored "Academy" then survives.
TeamModel EditTeamPage::changedTeam() const {
    TeamModelPatch patch;
    patch.name = form_->name()->text().trimmed();
    patch.description = form_->description()->text().trimmed();
    patch.location = form_->location()->text().trimmed();
    patch.contact_email = form_->contactEmail()->text().trimmed();
    patch.season = form_->season()->text().trimmed();
    patch.sport = form_->sport();
    // No choice keeps the stored value.
    patch.age_group = form_->ageGroup();
    patch.level = form_->level();
    return form_->team().copyWith(patch);
}

QCoro::Task<void> EditTeamPage::save() {
    // The page can be destroyed while the request runs; after the await no member may be touched
    // until this pointer is checked.
    QPointer<EditTeamPage> self(this);
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    if (!validate()) co_return;
    const std::optional<QString> failure = co_await form_->send(changedTeam());
    if (!self) co_return;
    // The user gets a fixed message, as send() has already logged the failure's text. The page
    // stays open with its entries for another try.
    if (failure) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to update team. Please try again."));
        co_return;
    }
    StandardSnackbarVariants::success(this, QStringLiteral("Team updated successfully"));
    navigation_.backOr(paths::teams());
}

void EditTeamPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
