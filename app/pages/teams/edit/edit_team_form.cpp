/*
 * Holds the editable state behind a team edit form. It starts from a stored team, with text
 * controllers for the free text and optional strings for sport, age group and level. Picking a
 * value writes the string and then rebuilds the choices, and changes in the sport or category
 * providers trigger the same rebuild. Saving passes a team built by the caller to the update call
 * and returns any failure as text.
 */
#include "app/pages/teams/edit/edit_team_form.h"

#include "app/components/text_controller.h"
#include "app/models/sport_option_model.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/utils/form_validators.h"
#include "platform/base/exception_text.h"
#include "platform/base/log_categories.h"

#include <QPointer>

namespace kv {

QStringList EditTeamForm::sportItems(const std::vector<SportOptionModel>& options, const std::optional<QString>& stored, StoredSportAt at) {
    if (at == StoredSportAt::last) return CreateTeamForm::sportItems(options, stored);
    // Built without the stored sport, which is then put in front only if absent. With "soccer" and
    // "tennis" listed, a stored "Rugby" gives "rugby", "soccer", "tennis", while a stored "Tennis"
    // adds nothing.
    QStringList items = CreateTeamForm::sportItems(options, std::nullopt);
    if (stored && !stored->isEmpty() && !items.contains(stored->toLower())) items.prepend(stored->toLower());
    return items;
}

std::optional<QString> EditTeamForm::pageEmailError(const std::optional<QString>& text) {
    // An empty address counts as valid, so the field is optional. Blanks alone are not empty and
    // do reach the validator.
    if (!text || text->isEmpty()) return std::nullopt;
    return FormValidators::emailValidator(text);
}

EditTeamForm::EditTeamForm(ProviderContainer& container, TeamModel team, StoredLevel level, QObject* parent)
    : QObject(parent), container_(container), team_(std::move(team)), choices_(container) {
    auto text = [this](const std::optional<QString>& v) { return new TextController(v.value_or(QString()), this); };
    name_ = text(team_.name);
    location_ = text(team_.location);
    email_ = text(team_.contact_email);
    season_ = text(team_.season);
    description_ = text(team_.description);
    if (team_.sport) sport_ = team_.sport->toLower();
    ageGroup_ = team_.age_group;
    // Unless the level is wanted as stored, one outside the offered choices is dropped and level_
    // stays unset.
    if (level == StoredLevel::asStored || (team_.level && CreateTeamForm::levelChoices().contains(*team_.level))) level_ = team_.level;
    auto again = [this](const auto&) { choices_.rebuild(); };
    watches_.push_back(container_.listen(filteredSportOptionsProvider, again));
    watches_.push_back(container_.listen(playingCategoriesProvider, again));
    // Comes after the listeners are registered, so that changes brought by the loading reach them.
    container_.read(sportOptionStateProvider); // starts loading the options
}

EditTeamForm::~EditTeamForm() {
    // The callbacks capture this form, so they must be closed before its members go away.
    for (auto& w : watches_) w.close();
}

void EditTeamForm::chooseSport(const QString& value) {
    // Kept in lower case, as in the constructor, and set before the rebuild and the signal so both
    // find the new value.
    sport_ = value.toLower();
    choices_.rebuild();
    emit sportChanged();
}

void EditTeamForm::chooseAgeGroup(const QString& value) {
    ageGroup_ = value;
    choices_.rebuild();
}

void EditTeamForm::chooseLevel(const QString& value) {
    level_ = value;
    choices_.rebuild();
}

std::optional<QString> EditTeamForm::sportError() const {
    if (!sport_ || sport_->trimmed().isEmpty()) return QStringLiteral("Please select a sport");
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> EditTeamForm::send(TeamModel team) {
    // The form may be destroyed while the update is awaited; this pointer then turns null.
    QPointer<EditTeamForm> self(this);
    setSaving(true);
    ProviderContainer* c = &container_;
    std::optional<QString> failure;
    try {
        co_await updateTeam(c, team);
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // Leaves before touching any member of a destroyed form. The failure lives in the coroutine
    // itself, so the caller still gets it; an empty result means success.
    if (!self) co_return failure;
    setSaving(false);
    if (failure) qCDebug(kvApp).noquote() << "Error updating team:" << *failure;
    co_return failure;
}

void EditTeamForm::setSaving(bool saving) {
    // Emits only on a real change, so repeated calls with the same value stay silent.
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged(saving);
}

CreateTeamChoice* EditTeamForm::sportChoice(const QString& label, const QString& hint, StoredSportAt at, QWidget* parent) {
    // Uses the sport of the stored team, not the current pick, so it stays on offer after the user
    // chooses another.
    auto items = [this, at](const std::vector<SportOptionModel>& options) { return sportItems(options, team_.sport, at); };
    // Passes the address of sport_, not a copy, so the member must outlive the use of that
    // pointer.
    return choices_.sport(label, hint, items, &sport_, [this](const QString& v) { chooseSport(v); }, parent);
}

CreateTeamChoice* EditTeamForm::ageGroupChoice(const QString& label, const QString& hint, QWidget* parent) {
    return choices_.ageGroup(label, hint, &ageGroup_, [this](const QString& v) { chooseAgeGroup(v); }, parent);
}

CreateTeamChoice* EditTeamForm::levelChoice(const QString& label, const QString& hint, QWidget* parent) {
    // An unset level_ is passed on as an empty optional, not as empty text.
    return choices_.level(label, hint, &level_, [this](const QString& v) { chooseLevel(v); }, parent);
}

} // namespace kv
