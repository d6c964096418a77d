/*
 * Builds the dialog's fields with the makers of TeamFormDialog over the controllers of an
 * EditTeamForm, and supplies what that base asks for: whether it is busy and what a submit does. A
 * submit runs requestSubmit(), then save(), which checks, sends the changed team and closes the
 * route with true. The form's saving flag is passed on to the frame, which stays busy until the
 * request ends.
 */
#include "app/pages/teams/edit/macos_edit_team_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/components/kv_form_field.h"
#include "app/components/text_controller.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/teams/edit/edit_team_form.h"
#include "platform/base/task_guard.h"

#include <QPointer>

namespace kv {

namespace {

// Trims the text and turns an empty result into no value: "  " gives none, " Durban " gives
// "Durban".
std::optional<QString> editTeamOrNone(const TextController* c) {
    const QString t = c->text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// Without a provider container above the context no dialog is made and the result is none.
QCoro::Task<std::optional<bool>> MacOSEditTeamDialog::show(const QWidget* context, TeamModel team) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return noContainer();
    auto* form = new MacOSEditTeamDialog(*container, std::move(team));
    return showModal(context, form->frame());
}

// With asStored an unlisted level such as "Academy" stays in the form, though the drop-down shows
// only its hint.
MacOSEditTeamDialog::MacOSEditTeamDialog(ProviderContainer& container, TeamModel team, QWidget* parent)
    : TeamFormDialog(container, parent), form_(new EditTeamForm(container, std::move(team), EditTeamForm::StoredLevel::asStored, this)) {
    setObjectName(QStringLiteral("MacOSEditTeamDialog"));
    KvFormBuilder b(this, {}, 14);
    b.add(makeName(form_->name()));
    CreateTeamChoice* sport = form_->sportChoice(QStringLiteral("Sport"), QStringLiteral("Select sport"), EditTeamForm::StoredSportAt::last, this);
    level_ = form_->levelChoice(QStringLiteral("Level"), QStringLiteral("Select level"), this);
    b.row({{sport, 1, Qt::AlignTop}, {level_, 1, Qt::AlignTop}}, 14);
    KvFormField* season = makeSeason(form_->season());
    b.row({{form_->ageGroupChoice(QStringLiteral("Age Group"), QStringLiteral("Select age group"), this), 1, Qt::AlignTop},
           {season, 1, Qt::AlignTop}},
          14);
    b.add(makeLocation(form_->location()));
    b.add(makeEmail(form_->contactEmail()));
    b.add(makeDescription(form_->description()));
    // Comes after the makers, as it connects the fields that they store.
    wireFields(sport);

    connect(form_, &EditTeamForm::sportChanged, this, [this] { clearSportError(); });
    connect(form_, &EditTeamForm::savingChanged, this, [this](bool saving) {
        if (KvDialog* f = currentFrame()) f->setBusy(saving);
    });
}

MacOSEditTeamDialog::~MacOSEditTeamDialog() = default;

KvDialog* MacOSEditTeamDialog::frame() {
    return frameWith({.title = QStringLiteral("Edit Team"), .primary = QStringLiteral("SAVE"),
                      .objectName = QStringLiteral("editTeamDialog"), .scrollName = QStringLiteral("editTeamScroll")});
}

bool MacOSEditTeamDialog::isBusy() const { return form_->isSaving(); }

void MacOSEditTeamDialog::requestSubmit() {
    if (form_->isSaving()) return;
    spawn(save(), "MacOSEditTeamDialog.save");
}

// A name of blanks is refused too.
bool MacOSEditTeamDialog::validate() { return check(form_->sportError()); }

// Works on a copy of the whole team and assigns directly, so that none clears a stored value; the
// page's patch would keep it. Level and age group therefore have to come from the form as stored.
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
    dropFocus();
    if (!validate()) co_return;
    KvDialog* frame = currentFrame();
    // Taken before the await and the close, so the success message has a window to appear in when
    // the dialog is gone.
    QPointer<QWidget> host = frame ? frame->window() : QWidget::window();
    const std::optional<QString> failure = co_await form_->send(changedTeam());
    // The dialog may have been destroyed during the request.
    if (!self) co_return;
    if (failure) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to update team. Please try again."));
        co_return;
    }
    closeRouteOf(currentFrame(), true);
    if (host) StandardSnackbarVariants::success(host, QStringLiteral("Team updated successfully"));
}

} // namespace kv
