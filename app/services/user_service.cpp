/*
 * Reads and changes a person's user row and role profiles by sending GraphQL operations through
 * svc::query and svc::mutate. Changes to the user row share one course: send the mutation, throw
 * on an error reply, require that a row came back, then read the user again through getAppUser, so
 * the caller gets the stored state and not its own input. The two profile inserts skip that second
 * read and return the model they were given, the player's with the new id. Nothing is kept between
 * calls but the client source, which is called again for each operation.
 */
#include "app/services/user_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// The aliases (user, number, unsub, playerProfile, coachProfile) set the keys of the reply.
// getAppUser looks for "user" and hands that object to UserModel::fromMap, so an alias can't
// change here alone.
const char* const kUserGetUser =
    "query getUser($userId: uuid!) { user: user_by_pk(id: $userId) { id name surname email role_id dob"
    " number: contact_number unsub: unsub_notifications avatar_key player_id coach_id playerProfile: player_profile { id preferred_sport"
    " position age_group school club contact_number id_number } coachProfile: coach_profile { id preferred_sport"
    " age_group school club contact_number id_number } } }";
const char* const kUserUpdate =
    "mutation UpdateUser($id: uuid!, $user: user_set_input!) { update_user_by_pk(pk_columns: {id: $id}, _set: $user) { id } }";
const char* const kUserSetUnsub =
    "mutation SetUserUnsub($id: uuid!, $unsub_notifications: Boolean!) { update_user_by_pk(pk_columns: {id: $id},"
    " _set: {unsub_notifications: $unsub_notifications}) { id } }";
const char* const kUserSetRole =
    "mutation SetUserRole($id: uuid!, $role_id: Int!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id:"
    " $role_id}) { id } }";
const char* const kUserAddCoach =
    "mutation AddCoachProfile($object: coaches_insert_input!) { insert_coaches_one(object: $object) { id } }";
const char* const kUserAddPlayer =
    "mutation AddPlayerProfile($object: players_insert_input!) { insert_players_one(object: $object) { id } }";

// An update of the user row that matched nothing the user may change.
void userRequireUpdated(const QueryResult& r) { svc::requireRow(r.data, "update_user_by_pk", QString::fromUtf8("User")); }

} // namespace

// The base class is initialised before the members, so id and text are still whole when the
// message is joined and are moved from only afterwards.
UserNotFoundException::UserNotFoundException(QString id, QString text)
    : std::runtime_error((QString::fromUtf8("UserNotFoundException: ") + text + QString::fromUtf8(" (userId: ") + id +
                          QString::fromUtf8(")")).toStdString()),
      userId(std::move(id)), message(std::move(text)) {}

QString UserNotFoundException::toString() const { return QString::fromUtf8(what()); }

QCoro::Task<UserModel> UserService::getAppUser(QString userId) {
    Json vars1 = {{"userId", userId.toStdString()}};
    // With noCache the read that follows a mutation shows the new row and not an earlier answer.
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kUserGetUser), std::move(vars1), FetchPolicy::noCache);
    // Errors are thrown first; otherwise a failed request could pass for a missing profile below.
    svc::throwOnError(r);
    if (!svc::hasRow(r.data, "user"))
        throw UserNotFoundException(userId, QString::fromUtf8("User authenticated but profile not found in database"));
    co_return UserModel::fromMap(r.data["user"]);
}

QCoro::Task<UserModel> UserService::editProfile(EditProfileModel profile) {
    const QString id = profile.id.value_or(QString());
    Json vars2 = {{"id", id.toStdString()}, {"user", profile.toChangesMap()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUserUpdate), std::move(vars2));
    svc::throwOnError(r);
    // An update by primary key that matches no row answers null without an error, so throwOnError
    // alone would let it pass as a success.
    userRequireUpdated(r);
    co_return co_await getAppUser(id);
}

QCoro::Task<UserModel> UserService::updateUserNotifications(QString userId, bool optOut) {
    svc::log(userId);
    Json vars3 = {{"id", userId.toStdString()}, {"unsub_notifications", optOut}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUserSetUnsub), std::move(vars3));
    svc::throwOnError(r);
    userRequireUpdated(r);
    co_return co_await getAppUser(userId);
}

// The role number isn't checked here. The backend decides which roles may be set, and its refusal
// surfaces through throwOnError.
QCoro::Task<UserModel> UserService::updateUserRole(QString userId, int roleId) {
    svc::log(userId);
    Json vars101 = {{"id", userId.toStdString()}, {"role_id", roleId}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUserSetRole), std::move(vars101));
    svc::throwOnError(r);
    userRequireUpdated(r);
    co_return co_await getAppUser(userId);
}

QCoro::Task<CoachModel> UserService::addCoachProfile(CoachModel coach) {
    Json vars4 = {{"object", coach.toMap()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUserAddCoach), std::move(vars4));
    svc::throwOnError(r);
    // Returns the argument as it was sent; the id in the reply is not copied into it.
    co_return coach;
}

QCoro::Task<PlayerAddModel> UserService::addPlayerProfile(PlayerAddModel player) {
    Json vars5 = {{"object", player.toMap()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUserAddPlayer), std::move(vars5));
    svc::throwOnError(r);
    std::optional<QString> id;
    // Only a string id inside an object row is taken. With any other reply id stays empty, and no
    // exception is thrown for it.
    if (const Json* row = svc::field(r.data, "insert_players_one"); row && row->is_object())
        if (row->contains("id") && (*row)["id"].is_string()) id = toQString((*row)["id"].get<std::string>());
    co_return player.copyWith({.id = id});
}

} // namespace kv
