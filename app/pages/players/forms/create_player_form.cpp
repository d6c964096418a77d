/*
 * Builds the page that collects a new coach-managed player's details and sends them off with the
 * id of one team. A field set makes and checks the inputs, while the page decides their places and
 * tab order. A submit starts from the button or from Return, validates, raises a loading flag held
 * in a provider and awaits the create call. The page listens to that same flag to show itself
 * busy. After a success it leaves through the navigator; after a failure it stays open as filled
 * in.
 */
#include "app/pages/players/forms/create_player_form.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/components/kv_phone_field.h"
#include "app/design_system/kv_icon.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/players/forms/player_field_set.h"
#include "app/pages/players/widgets/player_sports_selector.h"
#include "app/providers/teams/add_player_provider.h"
#include "app/utils/phone_input.h"
#include "platform/base/task_guard.h"

#include <QKeyEvent>
#include <QPointer>

namespace kv {

CreatePlayerFormPage::CreatePlayerFormPage(ProviderContainer& container, QString teamId, QWidget* parent)
    : PlayerFormPage(QStringLiteral("Create New Player"), parent), container_(container), teamId_(std::move(teamId)) {
    setObjectName(QStringLiteral("CreatePlayerFormPage"));
    // The field set makes the input widgets; the lines below only place them, so the order of the
    // calls is the order in the column.
    fields_ = new PlayerFieldSet(container_, form(), {.look = PlayerFieldSet::Look::page});
    KvFormBuilder& c = column();
    c.add(banner(QStringLiteral("This player will be managed by you. They won't need their own account."), KvColor::violet,
                        MaterialIcons::infoOutline));
    c.add(heading(QStringLiteral("Basic Information")));
    c.add(fields_->firstName());
    c.add(fields_->lastName());
    c.add(heading(QStringLiteral("Sports Information")));
    c.add(fields_->ageGroup());
    auto* sportsLine = new KvLabel(QStringLiteral("Sports *"), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 600}), KvColor::inkMuted, form());
    c.add(sportsLine);
    c.add(fields_->sports());
    c.add(fields_->position());
    c.add(fields_->dateOfBirth());
    c.add(heading(QStringLiteral("Contact Information (Optional)")));
    c.add(fields_->phone());
    addDetailSections(fields_);
    c.gap(8);
    create_ = KvButton::primary(QStringLiteral("Create Player"), {}, false, form());
    create_->setObjectName(QStringLiteral("createPlayerSubmit"));
    create_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(create_, &KvButtonBase::tapped, this, [this] { spawn(submit(), "CreatePlayerFormPage.submit"); });
    c.add(create_);
    cancel_ = new KvButton(QStringLiteral("Cancel"), KvButtonVariant::ghost, {}, form());
    cancel_->setObjectName(QStringLiteral("createPlayerCancel"));
    cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cancel_, &KvButtonBase::tapped, this, [this] { goBack(); });
    c.add(cancel_);
    c.stretch();
    // The phone leaves the field set's own order and goes back in just before the school, because
    // this page shows it above the detail sections: A, phone, B, school becomes A, B, phone,
    // school. The index is looked up after the removal, so it fits the shortened list.
    QList<QWidget*> chain = fields_->focusChain();
    chain.removeAll(fields_->phone());
    chain.insert(chain.indexOf(fields_->school()), fields_->phone());
    chain << create_ << cancel_;
    chainTabOrder(chain);
    // The buttons follow the provider, so submit() only flips the flag and leaves the widgets to
    // showBusy().
    subs_.push_back(container_.listen(createPlayerLoadingProvider, [this](bool busy) { showBusy(busy); }, true));
    fields_->firstName()->editor()->setFocus(Qt::OtherFocusReason);
}

CreatePlayerFormPage::~CreatePlayerFormPage() = default;

// Cancel is turned off along with the busy submit button, so it can't close the page in the middle
// of a create.
void CreatePlayerFormPage::showBusy(bool busy) {
    create_->setBusy(busy);
    cancel_->setActive(!busy);
}

void CreatePlayerFormPage::keyPressEvent(QKeyEvent* event) {
    // Both Enter keys submit, but only while the button is active; otherwise the key goes on to
    // the base page.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && create_->isActive()) {
        spawn(submit(), "CreatePlayerFormPage.submit");
        return;
    }
    PlayerFormPage::keyPressEvent(event);
}

QCoro::Task<void> CreatePlayerFormPage::submit() {
    QPointer<CreatePlayerFormPage> self(this);
    // Read before the checks, so a second submit during a running create ends here without
    // touching the form.
    if (container_.read(createPlayerLoadingProvider)) co_return;
    if (!fields_->check()) co_return;
    // An empty selection has to stop here, since the result of primarySport() is dereferenced
    // below without a test.
    if (fields_->selection().empty()) {
        fields_->setSportsError(QStringLiteral("Select at least one sport"));
        co_return;
    }
    CreatePlayerFormData data;
    data.firstName = fields_->firstName()->text().trimmed();
    data.lastName = fields_->lastName()->text().trimmed();
    data.position = fields_->positionValue();
    data.contactNumber = phone_input::phoneForStorage(fields_->phone()->number());
    data.ageGroup = fields_->ageGroupValue();
    data.school = PlayerFieldSet::optionalText(fields_->school());
    data.club = PlayerFieldSet::optionalText(fields_->club());
    data.idNumber = PlayerFieldSet::optionalText(fields_->idNumber());
    data.heightCm = player_form::measureValue(fields_->height()->text());
    data.weightKg = player_form::measureValue(fields_->weight()->text());
    if (const std::optional<QDate> d = fields_->dateOfBirth()->date()) data.dateOfBirth = DateTime::local(d->year(), d->month(), d->day());
    const std::vector<PlayerSportModel> sports = fields_->selection();
    // The primary sport and the full name are worked out first, because data is moved into the
    // create call and can't be read afterwards.
    const QString primary = player_form::primarySport(sports)->sport_value;
    const QString name = data.firstName + QLatin1Char(' ') + data.lastName;
    ProviderContainer* c = &container_;
    c->notifier(createPlayerLoadingProvider).startLoading();
    QCoro::Task<CreateManagedPlayerResult> create = c->notifier(createManagedPlayerProvider).createPlayer(std::move(data), primary, sports, teamId_);
    const CreateManagedPlayerResult result = co_await std::move(create);
    // The page may have been closed during the wait, so this test comes before any member or
    // widget is used again.
    if (!self) co_return;
    c->notifier(createPlayerLoadingProvider).stopLoading();
    // A missing id is the sign of failure; the page stays open with its inputs for another try.
    if (!result.playerId) {
        StandardSnackbarVariants::error(this, QStringLiteral("Failed to create player"));
        co_return;
    }
    // Shown on the window rather than on this page, which is about to be left.
    StandardSnackbarVariants::success(window(), name + QStringLiteral(" added to team"));
    // This page and the add player page beneath it.
    if (KvNavigator* n = desktopOf(container_)->navigator(this)) {
        n->back();
        if (n->canPop()) n->pop();
    }
}

} // namespace kv
