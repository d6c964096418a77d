/*
 * Lays out the create form and takes one submission at a time from check to result message. Field
 * and choice values reach the held team through the form object, so validation reads the sport
 * from there and the insert sends that same team. The insert suspends the coroutine, and the code
 * after it must first find out whether the dialog still exists.
 */
#include "app/pages/teams/desktop/components/macos_create_team_dialog.h"

#include "app/components/kv_dialog.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/team_model.h"
#include "app/pages/teams/create_team_form.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "platform/base/task_guard.h"

#include <QPointer>

namespace kv {

QCoro::Task<std::optional<bool>> MacOSCreateTeamDialog::show(const QWidget* context) {
    ProviderContainer* container = ProviderContainer::of(context);
    if (!container) return noContainer();
    auto* form = new MacOSCreateTeamDialog(*container);
    return showModal(context, form->frame());
}

MacOSCreateTeamDialog::MacOSCreateTeamDialog(ProviderContainer& container, QWidget* parent)
    : TeamFormDialog(container, parent), form_(new CreateTeamForm(container, this)) {
    setObjectName(QStringLiteral("MacOSCreateTeamDialog"));
    KvFormBuilder b(this, {}, 14);
    b.add(new TeamSectionHeader(QStringLiteral("Required"), this));
    b.add(makeName(form_->name()));
    // With false the list offers the sport options alone and does not add a held sport that they
    // lack.
    CreateTeamChoice* sport = form_->sportChoice(QStringLiteral("Sport"), QStringLiteral("Select sport"), false, this);
    b.add(sport);

    b.gap(6);
    b.add(new TeamSectionHeader(QStringLiteral("Details"), this));
    b.row({{form_->ageGroupChoice(QStringLiteral("Age Group"), QStringLiteral("Select age group"), this), 1, Qt::AlignTop},
           {form_->levelChoice(QStringLiteral("Level"), QStringLiteral("Select level"), this), 1, Qt::AlignTop}},
          14);
    KvFormField* location = makeLocation(form_->location());
    b.row({{location, 1, Qt::AlignTop}, {makeSeason(form_->season()), 1, Qt::AlignTop}}, 14);
    b.add(makeEmail(form_->contactEmail()));
    b.add(makeDescription(form_->description()));
    wireFields(sport);

    connect(form_, &CreateTeamForm::sportChanged, this, [this] { clearSportError(); });
    connect(form_, &CreateTeamForm::busyChanged, this, [this](bool busy) {
        // The frame is made on first use, so a busy change may arrive while there is none.
        if (KvDialog* f = currentFrame()) f->setBusy(busy);
    });
}

MacOSCreateTeamDialog::~MacOSCreateTeamDialog() = default;

KvDialog* MacOSCreateTeamDialog::frame() {
    return frameWith({.title = QStringLiteral("Create Team"), .primary = QStringLiteral("CREATE"),
                      .objectName = QStringLiteral("createTeamDialog"), .scrollName = QStringLiteral("createTeamScroll")});
}

bool MacOSCreateTeamDialog::isBusy() const { return form_->isBusy(); }

void MacOSCreateTeamDialog::requestSubmit() {
    // submitting_ covers this dialog's own run, and the form's busy flag covers an insert already
    // under way.
    if (submitting_ || form_->isBusy()) return;
    spawn(submit(), "MacOSCreateTeamDialog.submit");
}

bool MacOSCreateTeamDialog::validate() {
    // The sport is read from the held team, and both no value and an empty text count as not
    // chosen. A nullopt passed on means the sport has no error.
    const std::optional<QString> sport = form_->heldTeam().sport;
    return check(!sport || sport->isEmpty() ? std::optional<QString>(QStringLiteral("Please select a sport")) : std::nullopt);
}

QCoro::Task<void> MacOSCreateTeamDialog::submit() {
    // The dialog can be destroyed while the insert is awaited, and this pointer then becomes null.
    QPointer<MacOSCreateTeamDialog> self(this);
    dropFocus();
    if (!validate()) co_return;
    // Set only after the checks pass, so a rejected form can be submitted again.
    submitting_ = true;
    KvDialog* frame = currentFrame();
    // Taken before the dialog closes, because the success message needs a window that outlasts it.
    QPointer<QWidget> host = frame ? frame->window() : QWidget::window();
    std::exception_ptr failure;
    try {
        co_await form_->insert(form_->heldTeam());
    } catch (...) {
        // Kept for later so that success and failure both pass the check for a destroyed dialog
        // before any member is touched.
        failure = std::current_exception();
    }
    if (!self) co_return;
    submitting_ = false;
    if (failure) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to create team. Please try again."));
        co_return;
    }
    // The true given here is the result that show() hands to its caller.
    closeRouteOf(currentFrame(), true);
    if (host) StandardSnackbarVariants::success(host, QStringLiteral("Team created successfully"));
}

} // namespace kv
