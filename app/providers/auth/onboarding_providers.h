#pragma once
// The pending role profiles of the onboarding forms, the first-run flag, and the small holders
// of the profile area the role screens read (the chosen role label).

#include "app/models/profile_edit_model.h"
#include "app/models/sport_option_model.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kv {

struct AddPlayerProfileResult {
    bool sportsSaved = false;
};

class CreatePlayerState : public Notifier<PlayerAddModel> {
public:
    PlayerAddModel build() override { return {}; }
    // None clears the sport (the last sport of the form was removed).
    void setSport(std::optional<QString> sport);
    void setPosition(const QString& position) { setState(state().copyWith({.position = position})); }
    void setAgeGroup(const QString& ageGroup) { setState(state().copyWith({.age_group = ageGroup})); }
    void setSchool(const QString& school) { setState(state().copyWith({.school = school})); }
    void setClub(const QString& club) { setState(state().copyWith({.club = club})); }
    void setIDNumber(const QString& idNumber) { setState(state().copyWith({.id_number = idNumber})); }
    QCoro::Task<AddPlayerProfileResult> addPlayerProfile(PlayerAddModel profile, std::vector<PlayerSportModel> sports);
};
extern const NotifierProvider<CreatePlayerState> createPlayerStateProvider;

class CreateCoachState : public Notifier<CoachModel> {
public:
    CoachModel build() override { return {}; }
    void setAgeGroup(const QString& ageGroup) { setState(state().copyWith({.age_group = ageGroup})); }
    void setSchool(const QString& school) { setState(state().copyWith({.school = school})); }
    void setClub(const QString& club) { setState(state().copyWith({.club = club})); }
    QCoro::Task<CoachModel> addCoachProfile(CoachModel profile);
};
extern const NotifierProvider<CreateCoachState> createCoachStateProvider;

class CreateParentState : public Notifier<ParentModel> {
public:
    ParentModel build() override { return {}; }
    // Always fails: parent profiles can no longer be created.
    QCoro::Task<ParentModel> addParentProfile();
};
extern const NotifierProvider<CreateParentState> createParentStateProvider;

// True from the new coach's role choice on, for the rest of the first run.
class FirstTimeOnboarding : public Notifier<bool> {
public:
    bool build() override { return false; }
    void set(bool value) { setState(value); }
};
extern const NotifierProvider<FirstTimeOnboarding> firstTimeOnboardingProvider;

// The role label chosen on the role screens: "Player", "Coach", "Parent" or none.
class SelectedValue : public Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void set(std::optional<QString> value) { setState(std::move(value)); }
};
extern const NotifierProvider<SelectedValue> selectedValueProvider;

} // namespace kv
