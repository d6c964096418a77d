#pragma once

#include "app/models/admin_users.h"
#include "platform/state/provider.h"

#include <QCoroTask>

namespace kv {

// The create-user page's form, field by field; dropped with the page.
class CreateAdminState : public Notifier<RegisterPortalUser> {
public:
    RegisterPortalUser build() override { return {}; }
    void setName(const QString& text) { setState(state().copyWith({.name = text})); }
    void setSurname(const QString& text) { setState(state().copyWith({.surname = text})); }
    void setEmail(const QString& text) { setState(state().copyWith({.email = text})); }
    void setContactNumber(const QString& text) { setState(state().copyWith({.contact_number = text})); }
    void setRoleId(int id) { setState(state().copyWith({.role_id = id})); }
    // Creates the portal user; throws on failure.
    QCoro::Task<void> signUp(RegisterPortalUser user);
};

// The create button's busy flag.
class AdminLoading : public Notifier<bool> {
public:
    bool build() override { return false; }
    void startLoading() { setState(true); }
    void stopLoading() { setState(false); }
};

extern const NotifierProvider<CreateAdminState> createAdminStateProvider;
extern const NotifierProvider<AdminLoading> adminLoadingProvider;

} // namespace kv
