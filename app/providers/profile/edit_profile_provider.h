#pragma once
// The profile editors' draft and busy flag.

#include "app/models/profile_edit_model.h"
#include "app/models/user_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

// The fields edited on the profile page, each none until touched; lives for the whole run.
class EditProfileStateNotifier : public Notifier<EditProfileModel> {
public:
    EditProfileModel build() override { return {}; }
    // A new visit of the edit page starts from an empty draft, so nothing of an earlier visit
    // is sent again over newer values.
    void startDraft() { setState({}); }
    void setName(std::optional<QString> text) { setState(state().copyWith({.name = std::move(text)})); }
    void setSurname(std::optional<QString> text) { setState(state().copyWith({.surname = std::move(text)})); }
    void setDob(std::optional<QString> text) { setState(state().copyWith({.dob = std::move(text)})); }
    void setContact(std::optional<QString> text) { setState(state().copyWith({.contact_number = std::move(text)})); }
    // Writes the model's set fields (its id is ignored) to the signed-in user's row, starts a
    // refresh of the user and gives the updated user.
    QCoro::Task<UserModel> editProfile(EditProfileModel model);
};
extern const NotifierProvider<EditProfileStateNotifier> editProfileStateProvider;

// The busy flag of the edit page; lives for the whole run.
class EditLoadingNotifier : public Notifier<bool> {
public:
    bool build() override { return false; }
    void setLoading() { setState(true); }
    void setIdle() { setState(false); }
};
extern const NotifierProvider<EditLoadingNotifier> editLoadingProvider;

} // namespace kv
