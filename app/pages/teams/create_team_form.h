#pragma once
// What the create-team dialog and the set-up page share: the five text controllers and the
// three choices, each written into the held team as it changes (an emptied text as no value),
// the single sport option chosen once by itself, the sport, age-group and level drop-downs, the
// name check and the insert with the busy flag raised.

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kv {

class CreateTeamState;
class SportOptionModel;
class TeamModel;
class KvDropdownField;
class KvFormField;
class TextController;

// Enter in each of the fields that is one line high calls submit.
void submitTeamOnEnter(std::initializer_list<KvFormField*> fields, QObject* receiver, std::function<void()> submit);

// A drop-down that is built again whenever its choices change; the error text shown under it
// stays across the rebuilds.
class CreateTeamChoice : public QWidget {
    Q_OBJECT
public:
    CreateTeamChoice(std::function<KvDropdownField*()> build, QWidget* parent = nullptr);
    void rebuild();
    KvDropdownField* field() const { return field_; }
    void setErrorText(std::optional<QString> text);
    std::optional<QString> errorText() const { return error_; }

private:
    std::function<KvDropdownField*()> build_;
    KvDropdownField* field_ = nullptr;
    std::optional<QString> error_;
};

// The sport, age-group and level drop-downs of a team form over the form's values (read at each
// build); every choice is built again when any value or the options change.
class TeamFormChoices {
public:
    using Changed = std::function<void(const QString&)>;
    using SportItems = std::function<QStringList(const std::vector<SportOptionModel>&)>;
    explicit TeamFormChoices(ProviderContainer& container) : container_(container) {}

    CreateTeamChoice* sport(const QString& label, const QString& hint, SportItems items, const std::optional<QString>* value, Changed changed,
                            QWidget* parent);
    CreateTeamChoice* ageGroup(const QString& label, const QString& hint, const std::optional<QString>* value, Changed changed, QWidget* parent);
    CreateTeamChoice* level(const QString& label, const QString& hint, const std::optional<QString>* value, Changed changed, QWidget* parent);
    void rebuild();

private:
    ProviderContainer& container_;
    QList<QPointer<CreateTeamChoice>> choices_;
};

// The values the team forms hold: the texts' controllers (the form's children) and the choices.
class TeamFormValues {
public:
    TextController* name() const { return name_; }
    TextController* location() const { return location_; }
    TextController* contactEmail() const { return email_; }
    TextController* season() const { return season_; }
    TextController* description() const { return description_; }
    std::optional<QString> sport() const { return sport_; }
    std::optional<QString> ageGroup() const { return ageGroup_; }
    std::optional<QString> level() const { return level_; }

protected:
    TextController* name_ = nullptr;
    TextController* location_ = nullptr;
    TextController* email_ = nullptr;
    TextController* season_ = nullptr;
    TextController* description_ = nullptr;
    std::optional<QString> sport_, ageGroup_, level_;
};

class CreateTeamForm : public QObject, public TeamFormValues {
    Q_OBJECT
public:
    // "Club", "School", "Provincial", "Regional", "National".
    static const QStringList& levelChoices();
    // The title of the first option whose lower-case value is the value, else the value with its
    // first letter raised.
    static QString sportLabel(const std::vector<SportOptionModel>& options, const QString& value);
    // The options' values in lower case, in order, then `current` (lower-cased) when it is set
    // and not among them.
    static QStringList sportItems(const std::vector<SportOptionModel>& options, const std::optional<QString>& current);
    // "Name is required." for a name that is empty or blanks only.
    static std::optional<QString> nameError(const QString& name);

    CreateTeamForm(ProviderContainer& container, QWidget* owner);
    ~CreateTeamForm() override;

    bool sportChosenAutomatically() const { return autoSport_; }

    void chooseSport(const QString& value);
    void chooseAgeGroup(const QString& value);
    void chooseLevel(const QString& value);

    std::vector<SportOptionModel> sportOptions() const;
    TeamModel heldTeam() const;
    bool isBusy() const;

    // The drop-downs; the sport one also offers the held sport when the options lack it
    // (withCurrentSport), as the page's does.
    CreateTeamChoice* sportChoice(const QString& label, const QString& hint, bool withCurrentSport, QWidget* parent);
    CreateTeamChoice* ageGroupChoice(const QString& label, const QString& hint, QWidget* parent);
    CreateTeamChoice* levelChoice(const QString& label, const QString& hint, QWidget* parent);

    // Inserts the team with the busy flag raised; lowered again also on failure, which is
    // logged and rethrown.
    QCoro::Task<void> insert(TeamModel team);

signals:
    void sportChanged();
    void busyChanged(bool busy);

private:
    void scheduleAutoSport();
    void runAutoSport();
    void bindText(TextController* controller, void (CreateTeamState::*setter)(std::optional<QString>));

    ProviderContainer& container_;
    QPointer<QWidget> owner_;
    bool autoSport_ = false;
    bool autoScheduled_ = false;
    // The options last seen, as "value\ttitle" lines.
    std::optional<QStringList> lastOptions_;
    TeamFormChoices choices_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
