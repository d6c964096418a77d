#pragma once

#include "app/models/profile_edit_model.h"
#include "app/models/user_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <stdexcept>

namespace kv {

// A signed-in account without a user row.
class UserNotFoundException : public std::runtime_error {
public:
    UserNotFoundException(QString userId, QString message);
    QString userId;
    QString message;
    // "UserNotFoundException: <message> (userId: <id>)"
    QString toString() const;
};

// The signed-in person's user row and role profile.
class UserService {
public:
    explicit UserService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<UserModel> getAppUser(QString userId);
    QCoro::Task<UserModel> editProfile(EditProfileModel profile);
    QCoro::Task<UserModel> updateUserNotifications(QString userId, bool optOut);
    QCoro::Task<UserModel> updateUserRole(QString userId, int roleId);
    QCoro::Task<CoachModel> addCoachProfile(CoachModel coach);
    QCoro::Task<PlayerAddModel> addPlayerProfile(PlayerAddModel player);

private:
    ClientSource client_;
};

} // namespace kv
