/*
 * Sets up a sign-in backend for fuzz targets: a store with the schema, a user pool on top of it,
 * and two users already signed in. The constructor gets tokens and credentials by sending requests
 * through call(), the same way a target can. Each step feeds the next: the password gives an id
 * token, the token an identity id, and both together the storage credentials.
 */
#include "fuzz/sign_in_fixture.h"

#include "devserver/schema.h"


#include <stdexcept>

namespace kv::fuzz {

namespace {

// The static shared_ptr owns the key until the program exits, so the returned reference outlives
// each fixture.
const devserver::SigningKey& signInFixtureKey() {
    // Making a key takes long; one serves every fixture.
    static const std::shared_ptr<devserver::SigningKey> key = devserver::SigningKey::generate();
    return *key;
}

// Gives an empty string when j is not an object, the key is absent or the value is not a string.
// The contains() test must come before j[key], which may not be used on a const object without the
// key.
std::string signInFixtureText(const Json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

} // namespace

SignInFixture::SignInFixture() {
    store_ = std::make_unique<devserver::Store>("");
    store_->begin(true);
    for (const auto& sql : devserver::Schema::instance().createStatements()) store_->exec(sql);
    store_->commit();
    devserver::UserPoolOptions o;
    o.issuer = "https://auth.fuzz.test";
    o.clientId = kClientId;
    // The clock reads now_ through this fixture at each call, so time follows the fixture, and the
    // object must stay where it was built.
    o.clock = [this] { return now_; };
    pool_ = std::make_unique<devserver::UserPool>(*store_, signInFixtureKey(), o);
    pool_->createTables();
    for (int i = 0; i < 2; ++i) {
        SignInUser& u = users_[i];
        u.sub = i == 0 ? "0b5e7c1a-0000-4000-8000-00000000000a" : "0b5e7c1a-0000-4000-8000-00000000000b";
        u.email = i == 0 ? "coach@fuzz.test" : "other@fuzz.test";
        u.password = "Fuzz-pass-1";
        store_->begin(true);
        // The row's id is the same sub that the pool gets below, so both name one user.
        store_->query("INSERT INTO \"user\" (id, name, surname, email) VALUES (?, 'Fuzz', 'Coach', ?)",
                      {devserver::SqlValue::text(u.sub), devserver::SqlValue::text(u.email)});
        store_->commit();
        pool_->putConfirmedUser(u.sub, u.email, u.password);
        const Json auth = call("InitiateAuth", {{"ClientId", kClientId},
                                                {"AuthFlow", "USER_PASSWORD_AUTH"},
                                                {"AuthParameters", {{"USERNAME", u.email}, {"PASSWORD", u.password}}}})
                              .body;
        // A refused sign-in has no AuthenticationResult; the empty object then turns each token
        // into an empty string, which the check at the end of the loop catches.
        const Json result = auth.value("AuthenticationResult", Json::object());
        u.idToken = signInFixtureText(result, "IdToken");
        u.accessToken = signInFixtureText(result, "AccessToken");
        u.refreshToken = signInFixtureText(result, "RefreshToken");
        // Both identity calls present this map, so the id token must be set first.
        const Json logins = {{"cognito-idp.us-east-2.amazonaws.com/us-east-2_LOCALPOOL", u.idToken}};
        u.identityId = signInFixtureText(call(std::string(kIdentityPrefix) + "GetId", {{"IdentityPoolId", devserver::kLocalIdentityPoolId}, {"Logins", logins}}).body, "IdentityId");
        const Json creds = call(std::string(kIdentityPrefix) + "GetCredentialsForIdentity",
                                {{"IdentityId", u.identityId}, {"Logins", logins}})
                               .body.value("Credentials", Json::object());
        u.credentials.accessKeyId = QString::fromStdString(signInFixtureText(creds, "AccessKeyId"));
        u.credentials.secretAccessKey = QString::fromStdString(signInFixtureText(creds, "SecretKey"));
        u.credentials.sessionToken = QString::fromStdString(signInFixtureText(creds, "SessionToken"));
        // Failing here stops a target from running with a half-built user, whose requests would
        // all be refused and test little.
        if (u.idToken.empty() || u.identityId.empty() || u.credentials.accessKeyId.isEmpty())
            throw std::logic_error("the sign-in fixture could not sign in");
    }
}

SignInFixture::~SignInFixture() = default;

devserver::PoolReply SignInFixture::call(const std::string& operation, const Json& body) {
    // "InitiateAuth" has no dot and gets kPoolPrefix in front; a name with a dot is passed on
    // unchanged, which the identity calls above rely on.
    const bool full = operation.find('.') != std::string::npos;
    return pool_->handle(full ? operation : std::string(kPoolPrefix) + operation, body);
}

} // namespace kv::fuzz
