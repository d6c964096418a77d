/*
 * Holds the state and choices of a form for creating a team and sends the finished team to the
 * provider. Text typed into the controllers and values picked in the dropdowns go at once into the
 * held team in createTeamStateProvider, while the picked sport, age group and level are also kept
 * in the form. Each dropdown sits in a wrapper that builds it anew when options or selections
 * change, reading the current value through a pointer into the form. The form must therefore
 * outlive every rebuild of its choices. When exactly one sport is on offer, the form picks it by
 * itself.
 */
#include "app/pages/teams/create_team_form.h"

#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/text_controller.h"
#include "app/models/sport_option_model.h"
#include "app/models/team_model.h"
#include "app/providers/playing_categories_provider.h"
#include "app/providers/preferred_sports_provider.h"
#include "app/providers/teams/teams_provider.h"

#include "platform/base/log_categories.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

// Connects only the fields whose editor is a QLineEdit and passes over the others, such as a
// multi-line editor. The receiver is the context object, so the connections end when it is
// destroyed.
void submitTeamOnEnter(std::initializer_list<KvFormField*> fields, QObject* receiver, std::function<void()> submit) {
    for (KvFormField* f : fields)
        if (auto* line = qobject_cast<QLineEdit*>(f->editor())) QObject::connect(line, &QLineEdit::returnPressed, receiver, submit);
}

// ---- choice ---------------------------------------------------------------------------------

CreateTeamChoice::CreateTeamChoice(std::function<KvDropdownField*()> build, QWidget* parent) : QWidget(parent), build_(std::move(build)) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Replaces the dropdown with a newly built one in the same place in the layout, carrying over the
// error text and the keyboard focus.
void CreateTeamChoice::rebuild() {
    // Asked before the old field is hidden, because hiding it would take the focus away and the
    // answer would be lost.
    const bool hadFocus = field_ && field_->isAncestorOf(QApplication::focusWidget());
    KvDropdownField* next = build_();
    next->setParent(this);
    if (error_) next->setErrorText(error_);
    if (field_) {
        layout()->replaceWidget(field_, next);
        field_->hide();
        // A rebuild can start from the old field's own change callback, by way of chooseSport for
        // instance, so the field is deleted later and not while its signal is still running.
        field_->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    field_ = next;
    next->show();
    if (hadFocus) next->box()->setFocus(Qt::OtherFocusReason);
}

void CreateTeamChoice::setErrorText(std::optional<QString> text) {
    // Kept here as well as in the field, so that the next rebuild can put the error on the new
    // one.
    error_ = std::move(text);
    if (field_) field_->setErrorText(error_);
}

// ---- choices ------------------------------------------------------------------------------

CreateTeamChoice* TeamFormChoices::sport(const QString& label, const QString& hint, SportItems items, const std::optional<QString>* value,
                                         Changed changed, QWidget* parent) {
    // The options and the selected value are read on each build, not when the choice is created.
    // The value pointer must stay valid as long as the choice can be rebuilt.
    auto* choice = new CreateTeamChoice([this, label, hint, items, value, changed]() -> KvDropdownField* {
        const std::vector<SportOptionModel> options = container_.read(filteredSportOptionsProvider);
        const QStringList values = items(options);
        // Takes its own copy of the options, so labels still resolve after the provider has moved
        // on to another list.
        std::function<QString(const QString&)> itemLabel = [options](const QString& v) { return CreateTeamForm::sportLabel(options, v); };
        auto* field = makeDropdownField<QString>(label, *value, QList<QString>(values.begin(), values.end()), itemLabel, changed, hint);
        field->setObjectName(QStringLiteral("teamSportField"));
        return field;
    }, parent);
    choices_ << choice;
    return choice;
}

CreateTeamChoice* TeamFormChoices::ageGroup(const QString& label, const QString& hint, const std::optional<QString>* value, Changed changed,
                                            QWidget* parent) {
    auto* choice = new CreateTeamChoice([this, label, hint, value, changed]() -> KvDropdownField* {
        // The current value is passed along when the item list is made, so the list can depend on
        // the selection as well as on the container.
        const QStringList items = ageGroupItemsFor(container_, *value);
        auto* field = makeDropdownField<QString>(label, *value, QList<QString>(items.begin(), items.end()), {}, changed, hint);
        field->setObjectName(QStringLiteral("teamAgeGroupField"));
        return field;
    }, parent);
    choices_ << choice;
    return choice;
}

CreateTeamChoice* TeamFormChoices::level(const QString& label, const QString& hint, const std::optional<QString>* value, Changed changed,
                                         QWidget* parent) {
    auto* choice = new CreateTeamChoice([label, hint, value, changed]() -> KvDropdownField* {
        // A value outside the five shows as no selection.
        auto* field = makeDropdownField<QString>(label, *value, CreateTeamForm::levelChoices(), {}, changed, hint);
        field->setObjectName(QStringLiteral("teamLevelField"));
        return field;
    }, parent);
    choices_ << choice;
    return choice;
}

// Choices belong to their parent widgets and may be deleted before this object. The QPointer is
// then null and the entry is skipped.
void TeamFormChoices::rebuild() {
    for (const QPointer<CreateTeamChoice>& c : std::as_const(choices_))
        if (c) c->rebuild();
}

// ---- form -----------------------------------------------------------------------------------

const QStringList& CreateTeamForm::levelChoices() {
    static const QStringList levels{QStringLiteral("Club"), QStringLiteral("School"), QStringLiteral("Provincial"),
                                    QStringLiteral("Regional"), QStringLiteral("National")};
    return levels;
}

// Only the option's side is lowercased, so the value must be lowercase already. A value without an
// option gets a capital first letter: "rugby" becomes "Rugby".
QString CreateTeamForm::sportLabel(const std::vector<SportOptionModel>& options, const QString& value) {
    for (const SportOptionModel& o : options)
        if (o.value.toLower() == value) return o.title;
    return value.isEmpty() ? value : value.left(1).toUpper() + value.mid(1);
}

// Lists the options in lowercase and adds the current sport at the end if it is not among them, so
// a team's sport stays selectable when the options no longer offer it.
QStringList CreateTeamForm::sportItems(const std::vector<SportOptionModel>& options, const std::optional<QString>& current) {
    QStringList items;
    for (const SportOptionModel& o : options) items << o.value.toLower();
    if (current && !current->isEmpty() && !items.contains(current->toLower())) items << current->toLower();
    return items;
}

std::optional<QString> CreateTeamForm::nameError(const QString& name) {
    // A name made only of spaces counts as empty.
    if (name.trimmed().isEmpty()) return QStringLiteral("Name is required.");
    return std::nullopt;
}

CreateTeamForm::CreateTeamForm(ProviderContainer& container, QWidget* owner)
    : QObject(owner), container_(container), owner_(owner), choices_(container) {
    name_ = new TextController(QString(), this);
    location_ = new TextController(QString(), this);
    email_ = new TextController(QString(), this);
    season_ = new TextController(QString(), this);
    description_ = new TextController(QString(), this);
    // The held team lives while the form watches it.
    watches_.push_back(container_.listen(createTeamStateProvider, [](const TeamModel&) {}));
    watches_.push_back(container_.listen(createTeamLoadingProvider, [this](const bool& busy) { emit busyChanged(busy); }));
    // Joins value and title into one key per option, so a change in either, or in the order,
    // counts as a new list.
    auto keysOf = [](const std::vector<SportOptionModel>& options) {
        QStringList keys;
        for (const SportOptionModel& o : options) keys << o.value + QLatin1Char('\t') + o.title;
        return keys;
    };
    // Taken before listening, so that a notification with the same list does not rebuild the
    // dropdowns.
    lastOptions_ = keysOf(container_.read(filteredSportOptionsProvider));
    watches_.push_back(container_.listen(filteredSportOptionsProvider, [this, keysOf](const std::vector<SportOptionModel>& options) {
        const QStringList keys = keysOf(options);
        if (lastOptions_ && *lastOptions_ == keys) return;
        lastOptions_ = keys;
        choices_.rebuild();
        scheduleAutoSport();
    }));
    watches_.push_back(container_.listen(playingCategoriesProvider, [this](const auto&) { choices_.rebuild(); }));
    container_.read(sportOptionStateProvider); // starts loading the options
    bindText(name_, &CreateTeamState::setName);
    bindText(location_, &CreateTeamState::setLocation);
    bindText(email_, &CreateTeamState::setContactEmail);
    bindText(season_, &CreateTeamState::setSeason);
    bindText(description_, &CreateTeamState::setDescription);
    // The options may have been there already, in which case the listener above would not fire for
    // them.
    scheduleAutoSport();
}

CreateTeamForm::~CreateTeamForm() {
    // The callbacks use this form, so they must stop before its members go.
    for (auto& w : watches_) w.close();
}

// Writes each text change to the held team through the given setter. Empty text is passed as no
// value, while spaces are passed on untrimmed.
void CreateTeamForm::bindText(TextController* controller, void (CreateTeamState::*setter)(std::optional<QString>)) {
    connect(controller, &TextController::textChanged, this, [this, setter](const QString& text) {
        (container_.notifier(createTeamStateProvider).*setter)(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    });
}

void CreateTeamForm::scheduleAutoSport() {
    // Several requests before the timer fires become one run. The flag is cleared before that run,
    // so later option changes can schedule another.
    if (autoScheduled_) return;
    autoScheduled_ = true;
    // After the form's first frame, as the options arrive.
    QTimer::singleShot(0, this, [this] {
        autoScheduled_ = false;
        runAutoSport();
    });
}

// Picks the sport once at most. With no option or with several it returns without setting
// autoSport_, so a later list of exactly one can still trigger it.
void CreateTeamForm::runAutoSport() {
    if (autoSport_ || !owner_) return;
    const std::vector<SportOptionModel> options = sportOptions();
    if (options.size() != 1) return;
    autoSport_ = true;
    // Set before the rebuild, because the new dropdown reads its selection from this member.
    sport_ = options.front().value.toLower();
    container_.notifier(createTeamStateProvider).setSport(*sport_);
    choices_.rebuild();
    emit sportChanged();
}

// Stores the sport in lowercase, the form in which the dropdown items and sportLabel compare it.
void CreateTeamForm::chooseSport(const QString& value) {
    sport_ = value.toLower();
    container_.notifier(createTeamStateProvider).setSport(*sport_);
    choices_.rebuild();
    emit sportChanged();
}

void CreateTeamForm::chooseAgeGroup(const QString& value) {
    ageGroup_ = value;
    container_.notifier(createTeamStateProvider).setAgeGroup(value);
    choices_.rebuild();
}

void CreateTeamForm::chooseLevel(const QString& value) {
    level_ = value;
    container_.notifier(createTeamStateProvider).setLevel(value);
    choices_.rebuild();
}

std::vector<SportOptionModel> CreateTeamForm::sportOptions() const { return container_.read(filteredSportOptionsProvider); }
TeamModel CreateTeamForm::heldTeam() const { return container_.read(createTeamStateProvider); }
bool CreateTeamForm::isBusy() const { return container_.read(createTeamLoadingProvider); }

CreateTeamChoice* CreateTeamForm::sportChoice(const QString& label, const QString& hint, bool withCurrentSport, QWidget* parent) {
    auto items = [this, withCurrentSport](const std::vector<SportOptionModel>& options) {
        std::optional<QString> current;
        if (withCurrentSport) {
            const std::optional<QString> held = heldTeam().sport;
            // The held team's sport comes first and the form's own choice is used only when that
            // is missing or empty.
            current = held && !held->isEmpty() ? held : sport_;
        }
        return sportItems(options, current);
    };
    return choices_.sport(label, hint, items, &sport_, [this](const QString& v) { chooseSport(v); }, parent);
}

CreateTeamChoice* CreateTeamForm::ageGroupChoice(const QString& label, const QString& hint, QWidget* parent) {
    return choices_.ageGroup(label, hint, &ageGroup_, [this](const QString& v) { chooseAgeGroup(v); }, parent);
}

CreateTeamChoice* CreateTeamForm::levelChoice(const QString& label, const QString& hint, QWidget* parent) {
    return choices_.level(label, hint, &level_, [this](const QString& v) { chooseLevel(v); }, parent);
}

// Adds the team with the loading flag raised, and passes a failure on to the caller after lowering
// it again. The team is taken by value so that it lives through the suspension.
QCoro::Task<void> CreateTeamForm::insert(TeamModel team) {
    // From here on only locals are used, so the coroutine does not touch the form after the await,
    // when it may already be destroyed.
    ProviderContainer* c = &container_;
    const std::weak_ptr<bool> alive = c->aliveToken();
    c->notifier(createTeamLoadingProvider).startLoading();
    // The failure is kept instead of leaving at once, so that success and failure go through the
    // same stopLoading.
    std::exception_ptr failure;
    try {
        co_await c->notifier(createTeamStateProvider).addTeam(std::move(team));
    } catch (...) {
        failure = std::current_exception();
    }
    // The container may be gone by the time the request ends, and then there is no notifier to
    // reach.
    if (!alive.expired()) c->notifier(createTeamLoadingProvider).stopLoading();
    if (!failure) co_return;
    try {
        // Thrown again only to read its message for the log. An exception not derived from
        // std::exception is not logged but still reaches the caller below.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qCDebug(kvApp).noquote() << "Error creating team:" << e.what();
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

} // namespace kv
