#include "fuzz/fuzz_targets.h"

#include "devserver/request_guard.h"
#include "fuzz/sign_in_fixture.h"
#include "platform/cloud/srp.h"

#include <QDateTime>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fuzz {

namespace {

// What earlier requests of the same input answered, for the placeholders of later ones.
struct UserPoolRun {
    SignInFixture& f;
    Json last = Json::object();
    std::unique_ptr<cloud::SrpClient> srp;

    std::string challenge(const char* key) const {
        const Json params = last.value("ChallengeParameters", Json::object());
        return params.is_object() && params.contains(key) && params[key].is_string() ? params[key].get<std::string>() : "";
    }

    std::string lastCode() const {
        const auto box = f.pool().outbox();
        for (auto it = box.rbegin(); it != box.rend(); ++it)
            if (!it->code.empty()) return it->code;
        return {};
    }

    // The password claim of the last SRP challenge, for the first user's password.
    std::string srpSignature(const std::string& timestamp) {
        if (!srp) return {};
        try {
            const QString pool = cloud::srpPoolName(QStringLiteral("us-east-2_LOCALPOOL"));
            const QString userId = QString::fromStdString(challenge("USER_ID_FOR_SRP"));
            const QByteArray key = srp->passwordAuthenticationKey(pool, userId, QString::fromStdString(f.user(0).password),
                                                                  QByteArray::fromStdString(challenge("SRP_B")),
                                                                  QByteArray::fromStdString(challenge("SALT")));
            return cloud::srpClaimSignature(key, pool, userId, QByteArray::fromBase64(QByteArray::fromStdString(challenge("SECRET_BLOCK"))),
                                            QString::fromStdString(timestamp))
                .toStdString();
        } catch (const std::invalid_argument&) {
            return {};
        }
    }

    // A string value "$NAME" becomes what the name stands for ("_B" at the end: of the second
    // user); "$SRP_SIGNATURE" signs the "TIMESTAMP" next to it.
    void resolve(Json& j) {
        if (j.is_array()) {
            for (auto& child : j) resolve(child);
            return;
        }
        if (j.is_object()) {
            for (auto& child : j)
                if (child != "$SRP_SIGNATURE") resolve(child);
            for (auto& child : j)
                if (child == "$SRP_SIGNATURE")
                    child = srpSignature(j.contains("TIMESTAMP") && j["TIMESTAMP"].is_string() ? j["TIMESTAMP"].get<std::string>() : "");
            return;
        }
        if (!j.is_string()) return;
        const std::string s = j.get<std::string>();
        if (s.size() < 2 || s[0] != '$') return;
        const bool second = s.ends_with("_B");
        const SignInUser& u = f.user(second ? 1 : 0);
        const std::string name = second ? s.substr(0, s.size() - 2) : s;
        if (name == "$ID_TOKEN") j = u.idToken;
        else if (name == "$ACCESS_TOKEN") j = u.accessToken;
        else if (name == "$REFRESH_TOKEN") j = u.refreshToken;
        else if (name == "$IDENTITY_ID") j = u.identityId;
        else if (name == "$EMAIL") j = u.email;
        else if (name == "$PASSWORD") j = u.password;
        else if (name == "$CODE") j = lastCode();
        else if (name == "$SESSION") j = last.contains("Session") && last["Session"].is_string() ? last["Session"].get<std::string>() : "";
        else if (name == "$SECRET_BLOCK") j = challenge("SECRET_BLOCK");
        else if (name == "$TIMESTAMP") j = cloud::srpTimestamp(QDateTime::fromSecsSinceEpoch(f.now(), Qt::UTC)).toStdString();
        else if (name == "$SRP_A") {
            srp = std::make_unique<cloud::SrpClient>(QByteArrayLiteral("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a"));
            j = srp->largeAHex().toStdString();
        }
    }
};

} // namespace

// An input is up to four requests separated by lines "====": each an X-Amz-Target line and the
// body. String values "$NAME" stand for the signed-in users' tokens and ids, the last code sent,
// and the last challenge's session and SRP values (see UserPoolRun::resolve).
int fuzzUserPool(const uint8_t* data, size_t size) {
    // Rebuilt every few hundred inputs, so that users, codes and lock-outs do not pile up.
    static std::unique_ptr<SignInFixture> fixture;
    static int runs = 0;
    if (!fixture || ++runs % 300 == 0) {
        fixture.reset();
        fixture = std::make_unique<SignInFixture>();
    }
    fixture->tick();
    UserPoolRun run{*fixture, Json::object(), nullptr};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int n = 0; n < 4 && !rest.empty(); ++n) {
        const size_t cut = rest.find("\n====\n");
        const std::string_view request = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 6);
        const size_t eol = request.find('\n');
        const std::string target(request.substr(0, eol));
        const std::string text(eol == std::string_view::npos ? std::string_view() : request.substr(eol + 1));
        // As the server reads the body; anything it refuses is null here (the pool refuses that too).
        Json body = devserver::parseRequestJson(text, devserver::kMaxRequestDepth, nullptr).value_or(Json());
        run.resolve(body);
        const devserver::PoolReply reply = fixture->pool().handle(target, body);
        // The server writes the answer as it is; text in it that is not UTF-8 throws here.
        (void)reply.body.dump();
        run.last = reply.body;
    }
    return 0;
}

} // namespace kv::fuzz
