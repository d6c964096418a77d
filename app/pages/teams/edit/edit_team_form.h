#pragma once
// What the edit-team dialog and page share: the five text controllers filled from the team, the
// form's sport, age group and level, the drop-downs over them, the checks and the saving flag.

#include "app/models/team_model.h"
#include "app/pages/teams/create_team_form.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace kv {

class SportOptionModel;
class TextController;

class EditTeamForm : public QObject, public TeamFormValues {
    Q_OBJECT
public:
    // Where a stored sport that the options lack is offered: after them (the dialog) or before.
    enum class StoredSportAt { last, first };
    // The level a form starts from: the stored one as it is, or only one of the five.
    enum class StoredLevel { asStored, knownOnly };

    // The sport drop-down's values: the options in lower case with the stored sport (lower
    // case) added where asked when it is set and not among them.
    static QStringList sportItems(const std::vector<SportOptionModel>& options, const std::optional<QString>& stored, StoredSportAt at);
    // An e-mail check of the page: none for an empty text, else the address rule.
    static std::optional<QString> pageEmailError(const std::optional<QString>& text);

    EditTeamForm(ProviderContainer& container, TeamModel team, StoredLevel level, QObject* parent);
    ~EditTeamForm() override;

    const TeamModel& team() const { return team_; }
    void chooseSport(const QString& value);
    void chooseAgeGroup(const QString& value);
    void chooseLevel(const QString& value);
    // "Please select a sport" while the sport is none or blank.
    std::optional<QString> sportError() const;

    CreateTeamChoice* sportChoice(const QString& label, const QString& hint, StoredSportAt at, QWidget* parent);
    CreateTeamChoice* ageGroupChoice(const QString& label, const QString& hint, QWidget* parent);
    CreateTeamChoice* levelChoice(const QString& label, const QString& hint, QWidget* parent);

    bool isSaving() const { return saving_; }
    void setSaving(bool saving);
    // Sends the team with the saving flag raised (lowered again after); the failure's text, which
    // is logged, or none after a save.
    QCoro::Task<std::optional<QString>> send(TeamModel team);

signals:
    void sportChanged();
    void savingChanged(bool saving);

private:
    ProviderContainer& container_;
    TeamModel team_;
    bool saving_ = false;
    TeamFormChoices choices_;
    std::vector<ProviderSubscription> watches_;
};

} // namespace kv
