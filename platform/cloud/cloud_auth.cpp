/*
 * Signs users in and out of a Cognito user pool, keeps their tokens fresh and trades them for an
 * identity id and AWS credentials. configure must come first, because pool and identity, which
 * send the requests, refuse to run without it. finishAuth turns a sign-in answer either into a
 * challenge kept in pending_ for confirmSignIn or into tokens for adoptTokens, which stores the
 * refresh token and arms the timer. Calls that need tokens go through fetchAuthSession, which
 * restores the stored session and refreshes stale tokens. A session ends in forget, and hubEvent
 * announces the change.
 */
#include "platform/cloud/cloud_auth.h"
#include "platform/base/platform_log_categories.h"

#include "platform/base/json.h"
#include "platform/base/task_guard.h"
#include "platform/cloud/srp.h"
#include "platform/storage/secure_store.h"

#include <QCoroTimer>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QTimer>

namespace kv {

namespace {

// Gives an empty string when j is not an object, the key is missing or its value is not a string,
// so callers test isEmpty and need no other check for a malformed answer.
QString authText(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return QString();
    return toQString(j[key].get<std::string>());
}

std::string authStd(const QString& s) { return s.toStdString(); }

// The details sit one level down in the answer. When they are absent an empty object takes their
// place, and the three texts come out empty instead of the call failing.
cloud::CodeDeliveryDetails authDelivery(const Json& answer) {
    const Json d = answer.is_object() && answer.contains("CodeDeliveryDetails") ? answer["CodeDeliveryDetails"] : Json::object();
    return {authText(d, "Destination"), authText(d, "DeliveryMedium"), authText(d, "AttributeName")};
}

qint64 authNow() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

// Reads the claims from the middle of three dot-separated parts, which is base64url text holding
// JSON. Parsing runs with exceptions off, so a broken payload becomes a discarded value, which is
// not an object. It ends as an empty object, just like a token with only two parts, and callers
// simply find no claims.
Json jwtClaims(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) return Json::object();
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding);
    Json c = Json::parse(payload.toStdString(), nullptr, false);
    return c.is_object() ? c : Json::object();
}

CloudAuth::CloudAuth(std::shared_ptr<SecureStore> secureStore, QObject* parent)
    : QObject(parent), store_(secureStore ? std::move(secureStore) : std::make_shared<KeychainSecureStore>()),
      nam_(std::make_unique<QNetworkAccessManager>()), refreshTimer_(std::make_unique<QTimer>()) {
    // One shot is enough, because adoptTokens arms the timer again for the new expiry after a
    // successful refresh.
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_.get(), &QTimer::timeout, this, [this] {
        // The object is passed as a parameter, not captured: a coroutine keeps its parameters in
        // its own frame, while captures belong to the lambda object, which is gone after this
        // statement although the refresh may still be waiting.
        spawn(
            [](CloudAuth* self) -> QCoro::Task<void> {
                // A failed refresh is reported by the next session read.
                try {
                    // Forced, because the timer can fire before the tokens count as stale:
                    // scheduleRefresh waits a day at most, even when they last longer.
                    co_await self->fetchAuthSession(true);
                } catch (const std::exception&) {
                }
            }(this),
            "CloudAuth.refresh");
    });
}

CloudAuth::~CloudAuth() = default;

CloudAuth& CloudAuth::instance() {
    // Created on first use and never deleted, so no destructor runs for it at exit.
    static CloudAuth* auth = new CloudAuth();
    return *auth;
}

void CloudAuth::configure(const QString& document) {
    if (configured_) throw CloudStateException(QStringLiteral("Amplify has already been configured."));
    // Parsed before the flag is set: if fromDocument throws, the object stays unconfigured and
    // configure can be called again.
    config_ = CloudConfig::fromDocument(document);
    configured_ = true;
}

void CloudAuth::requireConfigured() const {
    if (!configured_) throw CloudStateException(QStringLiteral("Amplify has not been configured."));
}

// The app client id is part of the key, so sessions of different clients do not overwrite each
// other. The configuration must be loaded before the key is formed.
QString CloudAuth::storeKey() const { return QStringLiteral("cloud.%1.refreshToken").arg(config_.appClientId); }

// Names the user pool as the login provider. It is the key in the Logins map of the identity
// requests, with the id token as its value, so region and pool must be those that issued the
// token.
QString CloudAuth::loginsKey() const {
    return QStringLiteral("cognito-idp.%1.amazonaws.com/%2").arg(config_.userPoolRegion, config_.userPoolId);
}

// The arguments are taken by value because the coroutine can outlive a caller's temporaries once
// it suspends. The operation is appended to the service prefix, so "SignUp" goes out as
// "AWSCognitoIdentityProviderService.SignUp". Errors from the call reach the caller unchanged.
QCoro::Task<Json> CloudAuth::pool(QString operation, Json body) {
    requireConfigured();
    co_return co_await cloudJsonCall(nam_.get(), config_.userPoolEndpoint + QLatin1Char('/'),
                                     QStringLiteral("AWSCognitoIdentityProviderService.") + operation, std::move(body));
}

QCoro::Task<Json> CloudAuth::identity(QString operation, Json body) {
    requireConfigured();
    co_return co_await cloudJsonCall(nam_.get(), config_.identityEndpoint + QLatin1Char('/'),
                                     QStringLiteral("AWSCognitoIdentityService.") + operation, std::move(body));
}

QCoro::Task<cloud::SignUpResult> CloudAuth::signUp(QString username, QString password, QList<cloud::UserAttribute> attributes) {
    Json attrs = Json::array();
    for (const auto& a : attributes) attrs.push_back({{"Name", authStd(a.key)}, {"Value", authStd(a.value)}});
    Json body = {{"ClientId", authStd(config_.appClientId)}, {"Username", authStd(username)},
                 {"Password", authStd(password)}, {"UserAttributes", attrs}};
    const Json answer = co_await pool(QStringLiteral("SignUp"), std::move(body));
    cloud::SignUpResult r;
    // A missing UserConfirmed counts as not confirmed, so the caller is sent to the code step
    // unless the pool says outright that the user is confirmed.
    r.isSignUpComplete = answer.contains("UserConfirmed") && answer["UserConfirmed"] == true;
    r.nextStep = r.isSignUpComplete ? QStringLiteral("DONE") : QStringLiteral("CONFIRM_SIGN_UP");
    r.userId = authText(answer, "UserSub");
    r.codeDeliveryDetails = authDelivery(answer);
    co_return r;
}

QCoro::Task<cloud::SignUpResult> CloudAuth::confirmSignUp(QString username, QString code) {
    Json body = {{"ClientId", authStd(config_.appClientId)}, {"Username", authStd(username)},
                 {"ConfirmationCode", authStd(code)}};
    // Nothing in the answer is used: returning without an exception is the confirmation. No tokens
    // are adopted, so the user still has to sign in.
    co_await pool(QStringLiteral("ConfirmSignUp"), std::move(body));
    cloud::SignUpResult r;
    r.isSignUpComplete = true;
    r.nextStep = QStringLiteral("DONE");
    co_return r;
}

QCoro::Task<cloud::CodeDeliveryDetails> CloudAuth::resendSignUpCode(QString username) {
    Json body = {{"ClientId", authStd(config_.appClientId)}, {"Username", authStd(username)}};
    const Json answer = co_await pool(QStringLiteral("ResendConfirmationCode"), std::move(body));
    co_return authDelivery(answer);
}

QCoro::Task<cloud::SignInResult> CloudAuth::signIn(QString username, QString password, QString flow) {
    requireConfigured();
    // The store is read first because a refresh token kept from an earlier run counts as a
    // signed-in user, even before it has been exchanged for new tokens.
    co_await loadStoredSession();
    if (tokens_) throw CloudStateException(QStringLiteral("There is already a user signed in."));
    if (flow.isEmpty()) flow = config_.authenticationFlowType;
    // A challenge left over from an earlier attempt must not be answered by confirmSignIn once a
    // new sign-in has begun.
    pending_.reset();
    std::optional<cloud::SignInResult> early;
    Json answer;
    std::unique_ptr<cloud::SrpClient> srp;
    try {
        if (flow == QLatin1String("USER_PASSWORD_AUTH")) {
            Json body = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                         {"ClientId", authStd(config_.appClientId)},
                         {"AuthParameters", {{"USERNAME", authStd(username)}, {"PASSWORD", authStd(password)}}}};
            answer = co_await pool(QStringLiteral("InitiateAuth"), std::move(body));
        } else {
            // The same client must serve both steps: the key derived below depends on the secret
            // behind the SRP_A value sent here. The password itself stays out of the request. Any
            // flow name other than USER_PASSWORD_AUTH takes this path.
            srp = std::make_unique<cloud::SrpClient>();
            Json body = {{"AuthFlow", "USER_SRP_AUTH"},
                         {"ClientId", authStd(config_.appClientId)},
                         {"AuthParameters", {{"USERNAME", authStd(username)}, {"SRP_A", srp->largeAHex().toStdString()}}}};
            answer = co_await pool(QStringLiteral("InitiateAuth"), std::move(body));
            if (authText(answer, "ChallengeName") == QLatin1String("PASSWORD_VERIFIER")) {
                const Json p = answer.value("ChallengeParameters", Json::object());
                // The pool's own id for the user, which may differ from the name typed in. The
                // key, the signature and the USERNAME response all use it, since both sides must
                // hash the same text.
                const QString userId = authText(p, "USER_ID_FOR_SRP");
                const QString poolName = cloud::srpPoolName(config_.userPoolId);
                QByteArray key;
                try {
                    key = srp->passwordAuthenticationKey(poolName, userId, password, authText(p, "SRP_B").toLatin1(),
                                                         authText(p, "SALT").toLatin1());
                } catch (const std::invalid_argument&) {
                    // Values the key derivation rejects are reported like a wrong password. The
                    // outer handler sees this exception too and rethrows it, as its type is
                    // neither of the two handled there.
                    throw CloudAuthException(QStringLiteral("NotAuthorizedException"),
                                             QStringLiteral("Incorrect username or password."));
                }
                // Formed once, because the signature covers this text and the pool checks it
                // against the TIMESTAMP sent along; a second reading of the clock could differ.
                const QString timestamp = cloud::srpTimestamp(QDateTime::currentDateTimeUtc());
                // The signature is made over the decoded bytes, while the response returns the
                // block in the base64 text in which it came.
                const QByteArray block = QByteArray::fromBase64(authText(p, "SECRET_BLOCK").toLatin1());
                Json responses = {{"USERNAME", authStd(userId)},
                                  {"PASSWORD_CLAIM_SECRET_BLOCK", authStd(authText(p, "SECRET_BLOCK"))},
                                  {"PASSWORD_CLAIM_SIGNATURE",
                                   cloud::srpClaimSignature(key, poolName, userId, block, timestamp).toStdString()},
                                  {"TIMESTAMP", authStd(timestamp)}};
                Json respond = {{"ChallengeName", "PASSWORD_VERIFIER"},
                                {"ClientId", authStd(config_.appClientId)},
                                {"ChallengeResponses", responses}};
                if (answer.contains("Session")) respond["Session"] = answer["Session"];
                // Replaces the first answer, so finishAuth sees the outcome of the password check:
                // tokens or a further challenge. An answer that did not ask for PASSWORD_VERIFIER
                // goes to finishAuth as it is.
                answer = co_await pool(QStringLiteral("RespondToAuthChallenge"), std::move(respond));
            }
        }
    } catch (const CloudAuthException& e) {
        // Two refusals are steps the user can complete, so they become results with a next step
        // instead of errors. They leave pending_ empty, since they are not continued through
        // confirmSignIn.
        if (e.type() == QLatin1String("UserNotConfirmedException")) {
            early = cloud::SignInResult{false, QStringLiteral("CONFIRM_SIGN_UP"), Json::object()};
        } else if (e.type() == QLatin1String("PasswordResetRequiredException")) {
            early = cloud::SignInResult{false, QStringLiteral("RESET_PASSWORD"), Json::object()};
        } else {
            throw;
        }
    }
    if (early) co_return *early;
    co_return co_await finishAuth(std::move(answer), username, password);
}

// Common end of signIn and confirmSignIn. Because a confirmed challenge comes back here, the pool
// can ask for several steps in a row, each one replacing pending_, until an answer carries tokens.
QCoro::Task<cloud::SignInResult> CloudAuth::finishAuth(Json answer, QString username, QString password) {
    Q_UNUSED(password);
    if (answer.contains("AuthenticationResult")) {
        pending_.reset();
        // There is no older refresh token to fall back on after a sign-in, hence the empty second
        // argument. The event follows the adoption, so a listener that reads the session finds the
        // new tokens.
        co_await adoptTokens(answer["AuthenticationResult"], QString());
        emit hubEvent(QString::fromLatin1(signedInEvent));
        co_return cloud::SignInResult{true, QStringLiteral("DONE"), Json::object()};
    }
    const QString challenge = authText(answer, "ChallengeName");
    const Json params = answer.value("ChallengeParameters", Json::object());
    // The name to answer with is the pool's id for the user if given, then its USERNAME, and only
    // then the name the caller passed in.
    QString user = authText(params, "USER_ID_FOR_SRP");
    if (user.isEmpty()) user = authText(params, "USERNAME");
    if (user.isEmpty()) user = username;
    pending_ = Pending{challenge, authText(answer, "Session"), user};
    cloud::SignInResult r;
    if (challenge == QLatin1String("NEW_PASSWORD_REQUIRED")) {
        r.nextStep = QStringLiteral("CONFIRM_SIGN_IN_WITH_NEW_PASSWORD");
    } else if (challenge == QLatin1String("CUSTOM_CHALLENGE")) {
        r.nextStep = QStringLiteral("CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE");
        r.additionalInfo = params;
    } else {
        // Dropped before throwing, so pending_ keeps only the two kinds of challenge that
        // confirmSignIn knows how to answer.
        pending_.reset();
        throw CloudAuthException(QStringLiteral("UnsupportedChallengeException"),
                                 QStringLiteral("The sign-in step is not supported: ") + challenge);
    }
    co_return r;
}

QCoro::Task<cloud::SignInResult> CloudAuth::confirmSignIn(QString challengeResponse) {
    requireConfigured();
    if (!pending_) throw CloudStateException(QStringLiteral("There is no sign-in step to confirm."));
    // A copy, because pending_ can be reset or replaced while the request is out, and finishAuth
    // does so itself. If the request throws, pending_ is left as it was and confirmSignIn can be
    // called again.
    const Pending p = *pending_;
    Json responses = {{"USERNAME", authStd(p.username)}};
    if (p.challengeName == QLatin1String("NEW_PASSWORD_REQUIRED")) responses["NEW_PASSWORD"] = authStd(challengeResponse);
    else responses["ANSWER"] = authStd(challengeResponse);
    Json body = {{"ChallengeName", authStd(p.challengeName)},
                 {"ClientId", authStd(config_.appClientId)},
                 {"Session", authStd(p.session)},
                 {"ChallengeResponses", responses}};
    Json answer = co_await pool(QStringLiteral("RespondToAuthChallenge"), std::move(body));
    co_return co_await finishAuth(std::move(answer), p.username, QString());
}

// Makes the tokens of an answer the current session. keepRefreshToken is used when the answer
// brings no refresh token, as can happen on a refresh; without it the session could not be renewed
// again.
QCoro::Task<void> CloudAuth::adoptTokens(Json result, QString keepRefreshToken) {
    Tokens t;
    t.idToken = authText(result, "IdToken");
    t.accessToken = authText(result, "AccessToken");
    t.refreshToken = authText(result, "RefreshToken");
    if (t.refreshToken.isEmpty()) t.refreshToken = keepRefreshToken;
    const Json idClaims = jwtClaims(t.idToken);
    const Json accessClaims = jwtClaims(t.accessToken);
    // Zero means that no expiry has been found. The earlier of the two claims wins, as both tokens
    // are used: with 5000 in the id token and 4000 in the access token, the result is 4000.
    qint64 exp = 0;
    for (const Json* c : {&idClaims, &accessClaims})
        if (c->contains("exp") && (*c)["exp"].is_number()) {
            const qint64 e = (*c)["exp"].get<qint64>();
            exp = exp == 0 ? e : std::min(exp, e);
        }
    // Without an exp claim the lifetime counts from now: ExpiresIn seconds if given, else one
    // hour.
    if (exp == 0) exp = authNow() + (result.contains("ExpiresIn") ? result["ExpiresIn"].get<qint64>() : 3600);
    t.expiresAt = exp;
    t.userSub = authText(idClaims, "sub");
    if (t.userSub.isEmpty()) t.userSub = authText(accessClaims, "sub");
    // The identity id and credentials belong to one user. They survive a refresh for the same user
    // and are dropped for another. Tokens restored from the store have no userSub yet, so their
    // first refresh counts as a new user too.
    const bool newUser = !tokens_ || tokens_->userSub != t.userSub;
    tokens_ = t;
    // Keeps loadStoredSession from reading the store later and putting a bare refresh token over
    // this session, or bringing one back after it has ended.
    storeLoaded_ = true;
    if (newUser) {
        identityId_.clear();
        credentials_.reset();
    }
    if (!t.refreshToken.isEmpty()) {
        // Without a reachable secret store the session lives in memory only, for this run.
        try {
            co_await store_->write(storeKey(), t.refreshToken);
        } catch (const std::exception& e) {
            storeRefused("the session is not kept: the secret store refused it", e);
        }
    }
    scheduleRefresh();
}

void CloudAuth::storeRefused(const char* what, const std::exception& e) {
    // Said once: the sign-in page tells the user; later refusals add nothing.
    if (storeRefused_) return;
    // Set before the signal, so a slot that leads to another refusal does not cause a second
    // announcement.
    storeRefused_ = true;
    qCWarning(kvCloud).noquote() << QStringLiteral("[CloudAuth] %1 (%2); the sign-in lasts for this run only")
                                    .arg(QString::fromUtf8(what), QString::fromUtf8(e.what()));
    emit sessionKeepingRefused();
}

// Arms the timer for refreshMarginSeconds before expiry. Without a refresh token nothing could be
// renewed, so the timer is stopped.
void CloudAuth::scheduleRefresh() {
    if (!tokens_ || tokens_->refreshToken.isEmpty()) {
        refreshTimer_->stop();
        return;
    }
    // At least one second, so tokens already inside the margin do not give a zero or negative
    // wait.
    const qint64 in = std::max<qint64>(1, tokens_->expiresAt - refreshMarginSeconds - authNow());
    // The cap of a day keeps the milliseconds within int: 86,400 seconds make 86,400,000, while a
    // lifetime of 25 days would overflow. Tokens that last longer are just refreshed early.
    refreshTimer_->start(int(std::min<qint64>(in, 24 * 3600) * 1000));
}

QCoro::Task<bool> CloudAuth::loadStoredSession() {
    if (storeLoaded_ || tokens_) co_return tokens_.has_value();
    // Set before the read, so the store is read once per run at most; a failed read is not tried
    // again.
    storeLoaded_ = true;
    std::optional<QString> refresh;
    try {
        refresh = co_await store_->read(storeKey());
    } catch (const std::exception& e) {
        storeRefused("the secret store cannot be read", e);
    }
    if (!refresh || refresh->isEmpty()) co_return false;
    // Only the refresh token is known. The empty id token and the expiry of 0 make
    // fetchAuthSession treat the session as stale and fetch real tokens before it hands any out.
    tokens_ = Tokens{QString(), QString(), *refresh, 0, QString()};
    co_return true;
}

// Needs tokens_ to be set. It throws on failure and leaves it to fetchAuthSession, its caller, to
// decide whether the session has ended.
QCoro::Task<void> CloudAuth::refreshTokens() {
    Json body = {{"AuthFlow", "REFRESH_TOKEN_AUTH"},
                 {"ClientId", authStd(config_.appClientId)},
                 {"AuthParameters", {{"REFRESH_TOKEN", authStd(tokens_->refreshToken)}}}};
    // Taken before the request, so it does not depend on what tokens_ holds when the answer
    // arrives.
    const QString keep = tokens_->refreshToken;
    Json answer = co_await pool(QStringLiteral("InitiateAuth"), std::move(body));
    // An answer without tokens is given the type that fetchAuthSession takes as the end of the
    // session, not as a passing failure.
    if (!answer.contains("AuthenticationResult"))
        throw CloudAuthException(QStringLiteral("NotAuthorizedException"), QStringLiteral("Invalid Refresh Token"));
    co_await adoptTokens(answer["AuthenticationResult"], keep);
    emit hubEvent(QString::fromLatin1(tokenRefreshEvent));
}

QCoro::Task<void> CloudAuth::forget() {
    // Memory is cleared before the first wait, so other coroutines see no session while the store
    // is still working. endReason_ is left alone for listeners of the event that follows.
    tokens_.reset();
    pending_.reset();
    identityId_.clear();
    credentials_.reset();
    refreshTimer_->stop();
    try {
        co_await store_->remove(storeKey());
    } catch (const std::exception& e) {
        storeRefused("the secret store cannot be cleared", e);
    }
}

// Failures of the session are returned in userPoolTokensError, not thrown. When that is null, the
// id token, access token and user id are filled in, and the callers below rely on this when they
// dereference them.
QCoro::Task<AuthSession> CloudAuth::fetchAuthSession(bool forceRefresh) {
    requireConfigured();
    co_await loadStoredSession();
    AuthSession s;
    if (!tokens_) {
        s.userPoolTokensError = std::make_exception_ptr(SignedOutException());
        co_return s;
    }
    bool waited = false;
    // One refresh runs at a time and later callers wait for it here. No co_await lies between the
    // end of this loop and setting refreshing_, so two callers on one event loop cannot both start
    // one.
    while (refreshing_) {
        waited = true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    if (!tokens_) {
        // The refresh waited for ended the session.
        s.userPoolTokensError = waited ? std::make_exception_ptr(SessionExpiredException())
                                       : std::make_exception_ptr(SignedOutException());
        co_return s;
    }
    // The margin makes tokens stale before they expire: were it 60 seconds, tokens expiring at
    // 1000 would be refreshed from 940 on.
    const bool stale = tokens_->idToken.isEmpty() || tokens_->expiresAt - refreshMarginSeconds <= authNow();
    // A refresh that ended while this caller waited stands for the one it asked for.
    if ((forceRefresh && !waited) || stale) {
        std::exception_ptr failure;
        bool expired = false;
        SessionEnd why = SessionEnd::signedOut;
        refreshing_ = true;
        try {
            co_await refreshTokens();
        } catch (const CloudAuthException& e) {
            // Only these two types end the session. Other failures, such as a lost connection,
            // keep the tokens so that a later call can try again.
            expired = e.type() == QLatin1String("NotAuthorizedException") ||
                      e.type() == QLatin1String("UserNotFoundException");
            if (e.message().contains(QLatin1String("disabled"), Qt::CaseInsensitive)) why = SessionEnd::disabled;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // Cleared on success and failure alike, since both handlers fall through to here;
        // otherwise waiting callers would never leave their loop. The outcome is carried in
        // variables because co_await is not allowed inside a catch handler, and forget has to be
        // awaited.
        refreshing_ = false;
        if (expired) {
            // Set before the event, so a listener can already read why the session ended.
            endReason_ = why;
            co_await forget();
            emit hubEvent(QString::fromLatin1(sessionExpiredEvent));
            s.userPoolTokensError = std::make_exception_ptr(SessionExpiredException());
            co_return s;
        }
        if (failure) {
            // Not reached: still signed in, the tokens could not be fetched.
            s.isSignedIn = true;
            s.userPoolTokensError = failure;
            co_return s;
        }
    }
    // The refresh also waits for the store after adopting the tokens, and a sign-out can empty
    // tokens_ in that time.
    if (!tokens_) {
        s.userPoolTokensError = std::make_exception_ptr(SignedOutException());
        co_return s;
    }
    s.isSignedIn = true;
    s.idToken = tokens_->idToken;
    s.accessToken = tokens_->accessToken;
    s.userSub = tokens_->userSub;
    co_return s;
}

QCoro::Task<void> CloudAuth::endRefusedSession(SessionEnd why) {
    // Several refused requests end one session: the first one forgets it, the others find none.
    while (refreshing_) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // forget empties tokens_ before it first waits, so a second caller returns here and the event
    // is sent once.
    if (!tokens_) co_return;
    endReason_ = why;
    co_await forget();
    emit hubEvent(QString::fromLatin1(sessionExpiredEvent));
}

QCoro::Task<QList<cloud::UserAttribute>> CloudAuth::fetchUserAttributes() {
    AuthSession s = co_await fetchAuthSession(false);
    // Turns the stored error back into an exception, so the caller gets the signed-out, expired or
    // network error itself. Past this line the access token is present.
    if (s.userPoolTokensError) std::rethrow_exception(s.userPoolTokensError);
    Json body = {{"AccessToken", authStd(*s.accessToken)}};
    const Json answer = co_await pool(QStringLiteral("GetUser"), std::move(body));
    QList<cloud::UserAttribute> out;
    if (answer.contains("UserAttributes") && answer["UserAttributes"].is_array())
        for (const auto& a : answer["UserAttributes"]) out.append({authText(a, "Name"), authText(a, "Value")});
    co_return out;
}

QCoro::Task<cloud::ResetPasswordResult> CloudAuth::resetPassword(QString username) {
    Json body = {{"ClientId", authStd(config_.appClientId)}, {"Username", authStd(username)}};
    const Json answer = co_await pool(QStringLiteral("ForgotPassword"), std::move(body));
    // Never complete at this point: the password changes only when confirmResetPassword sends the
    // code together with the new one.
    co_return cloud::ResetPasswordResult{false, QStringLiteral("CONFIRM_RESET_PASSWORD_WITH_CODE"), authDelivery(answer)};
}

QCoro::Task<void> CloudAuth::confirmResetPassword(QString username, QString newPassword, QString code) {
    Json body = {{"ClientId", authStd(config_.appClientId)}, {"Username", authStd(username)},
                 {"ConfirmationCode", authStd(code)}, {"Password", authStd(newPassword)}};
    co_await pool(QStringLiteral("ConfirmForgotPassword"), std::move(body));
}

QCoro::Task<void> CloudAuth::updatePassword(QString oldPassword, QString newPassword) {
    AuthSession s = co_await fetchAuthSession(false);
    if (s.userPoolTokensError) std::rethrow_exception(s.userPoolTokensError);
    Json body = {{"AccessToken", authStd(*s.accessToken)}, {"PreviousPassword", authStd(oldPassword)},
                 {"ProposedPassword", authStd(newPassword)}};
    co_await pool(QStringLiteral("ChangePassword"), std::move(body));
}

QCoro::Task<void> CloudAuth::signOut(bool globalSignOut) {
    requireConfigured();
    co_await loadStoredSession();
    if (tokens_) {
        // A copy, so both requests use the same session even if tokens_ changes during the waits.
        const Tokens t = *tokens_;
        // The session is forgotten here even when the service cannot be told.
        try {
            if (globalSignOut && !t.accessToken.isEmpty()) {
                Json body = {{"AccessToken", authStd(t.accessToken)}};
                co_await pool(QStringLiteral("GlobalSignOut"), std::move(body));
            }
            if (!t.refreshToken.isEmpty()) {
                Json body = {{"ClientId", authStd(config_.appClientId)}, {"Token", authStd(t.refreshToken)}};
                co_await pool(QStringLiteral("RevokeToken"), std::move(body));
            }
        } catch (const std::exception& e) {
            qCWarning(kvCloud).noquote() << "[CloudAuth] the tokens could not be revoked:" << e.what();
        }
    }
    // Runs without a session too, which also clears a pending challenge, and the signed-out event
    // is sent in either case.
    co_await forget();
    emit hubEvent(QString::fromLatin1(signedOutEvent));
}

QCoro::Task<QString> CloudAuth::identityId() {
    // The session is checked before the cached id, so an id is not handed out once the user is
    // signed out.
    AuthSession s = co_await fetchAuthSession(false);
    if (s.userPoolTokensError) std::rethrow_exception(s.userPoolTokensError);
    // Copies: GCC 12 moves from a member named in co_return.
    if (!identityId_.isEmpty()) {
        const QString known = identityId_;
        co_return known;
    }
    Json body = {{"IdentityPoolId", authStd(config_.identityPoolId)},
                 {"Logins", {{authStd(loginsKey()), authStd(*s.idToken)}}}};
    const Json answer = co_await identity(QStringLiteral("GetId"), std::move(body));
    const QString fresh = authText(answer, "IdentityId");
    // An empty id is refused before it is cached, because an empty identityId_ means that none is
    // known.
    if (fresh.isEmpty())
        throw CloudAuthException(QStringLiteral("InvalidIdentityException"), QStringLiteral("No identity id was given"));
    identityId_ = fresh;
    co_return fresh;
}

QCoro::Task<cloud::AwsCredentials> CloudAuth::credentials() {
    // Comes before the look at the cache: it checks the session, and a refresh that brings another
    // user drops credentials_ on the way.
    const QString id = co_await identityId();
    // Credentials without a valid expiration are reused until the user changes or the session
    // ends; others only while more than the margin remains.
    if (credentials_ && (!credentials_->expiration.isValid() ||
                         credentials_->expiration.toSecsSinceEpoch() - refreshMarginSeconds > authNow()))
    {
        const cloud::AwsCredentials known = *credentials_;
        co_return known;
    }
    // Asked again for a current id token, as time may have passed while the identity id was
    // fetched.
    AuthSession s = co_await fetchAuthSession(false);
    if (s.userPoolTokensError) std::rethrow_exception(s.userPoolTokensError);
    Json body = {{"IdentityId", authStd(id)}, {"Logins", {{authStd(loginsKey()), authStd(*s.idToken)}}}};
    const Json answer = co_await identity(QStringLiteral("GetCredentialsForIdentity"), std::move(body));
    const Json c = answer.value("Credentials", Json::object());
    cloud::AwsCredentials out;
    out.accessKeyId = authText(c, "AccessKeyId");
    out.secretAccessKey = authText(c, "SecretKey");
    out.sessionToken = authText(c, "SessionToken");
    // The number may have a fraction, so it is read as a double and cut to whole seconds: 1500.9
    // becomes 1500.
    if (c.contains("Expiration") && c["Expiration"].is_number())
        out.expiration = QDateTime::fromSecsSinceEpoch(qint64(c["Expiration"].get<double>()), Qt::UTC);
    // Checked before caching, so an incomplete answer is not kept and the next call asks again.
    if (out.accessKeyId.isEmpty() || out.secretAccessKey.isEmpty())
        throw CloudAuthException(QStringLiteral("InvalidIdentityException"), QStringLiteral("No credentials were given"));
    credentials_ = out;
    co_return out;
}

} // namespace kv
