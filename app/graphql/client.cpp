/*
 * Sends GraphQL operations to the configured endpoint and keeps two shared clients: Graph's, which
 * signs requests with the session's token, and UnAuthClient's, which sends none. query and mutate
 * pick a default fetch policy and hand over to send, which tries the cache, obtains a token,
 * posts, parses and stores good data. A refused token goes to the refusal link, which renews the
 * session or ends it. Link and GraphQL errors travel in the result's exception, and maintenance
 * refusals are also told to registered listeners.
 */
#include "app/graphql/client.h"

#include "app/flavors.h"
#include "app/graphql/network_failure.h"
#include "platform/base/timer_source.h"
#include "platform/cloud/auth_session.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

namespace kv {

// Context headers are part of the cache key, so replies to this role are cached apart from those
// to the same query without it.
const RequestContext platformAdminContext{{{QStringLiteral("x-hasura-role"), QStringLiteral("platform_admin")}}};

namespace {

// Replies above this size are parsed on a worker thread.
constexpr qsizetype kWorkerParseBytes = qsizetype(1) << 20;

// The stored clients: [0] authenticated (Graph), [1] without credentials (UnAuthClient).
std::shared_ptr<GraphQLClient>& clientSlot(bool authenticated) {
    static std::shared_ptr<GraphQLClient> stored[2];
    return stored[authenticated ? 0 : 1];
}

// A client on the configured endpoint over the HTTP client that carries the time-outs.
std::shared_ptr<GraphQLClient> newGraphQLClient(AuthLink authLink, RefusalLink refusalLink = nullptr) {
    // The endpoint is read once, here. After a change of configuration a stored client keeps the
    // old one until clearClient makes room for a new client.
    return std::make_shared<GraphQLClient>(QUrl(F::graphqlEndpoint()), createGraphHttpClient(), std::move(authLink),
                                           std::move(refusalLink));
}

std::shared_ptr<GraphQLClient> storedClient(bool authenticated) {
    // A reference, so that the client made here stays in the slot. init by itself stores nothing.
    auto& slot = clientSlot(authenticated);
    if (!slot) slot = authenticated ? Graph::init() : UnAuthClient::init();
    return slot;
}

// Two operations share an entry when document, variables, name and context headers all agree. The
// token is added later and is not part of the key.
QString cacheKey(const QueryOptions& o) {
    Json key = {{"q", o.document.toStdString()}, {"v", o.variables}, {"n", o.operationName.toStdString()}};
    Json headers = Json::object();
    for (const auto& [k, v] : o.context.headers) headers[k.toStdString()] = v.toStdString();
    key["h"] = headers;
    return jsonText(key);
}

QList<GraphQLError> parseErrors(const Json& errors) {
    QList<GraphQLError> out;
    if (!errors.is_array()) return out;
    for (const auto& e : errors) {
        GraphQLError g;
        if (e.is_object()) {
            if (e.contains("message") && e["message"].is_string()) g.message = toQString(e["message"].get<std::string>());
            if (e.contains("path")) g.path = e["path"];
            if (e.contains("extensions")) g.extensions = e["extensions"];
        } else if (e.is_string()) {
            g.message = toQString(e.get<std::string>());
        }
        // An entry of an unknown shape is kept as a blank error, so the reply still counts as
        // failed.
        out.push_back(std::move(g));
    }
    return out;
}

QueryResult failure(QList<GraphQLError> errors, std::shared_ptr<const LinkException> link = nullptr) {
    QueryResult r;
    r.data = nullptr;
    r.exception = std::make_shared<OperationException>(std::move(errors), std::move(link));
    return r;
}

QueryResult linkFailure(LinkException::Kind kind, const QString& message, int status = 0) {
    return failure({}, std::make_shared<LinkException>(kind, message, status));
}

QString lastBodyText(const QByteArray& body) {
    // Cutting before decoding avoids converting a large body for a short message. A character
    // split at byte 300 decodes to a replacement mark, and simplified puts the text on one line.
    QString text = QString::fromUtf8(body.left(300));
    return text.simplified();
}

} // namespace

// ---- client ---------------------------------------------------------------------------------

const Json* ResponseCache::find(const QString& key) const {
    // The pointer leads into the stored entry, so send copies the value at once.
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

GraphQLClient::GraphQLClient(QUrl endpoint, std::shared_ptr<GraphHttpClient> http, AuthLink authLink, RefusalLink refusalLink)
    : endpoint_(std::move(endpoint)), http_(std::move(http)), authLink_(std::move(authLink)), refusalLink_(std::move(refusalLink)) {}

// The first error that matches decides: a role refusal listed before an "invalid-jwt" gives
// roleRefused. Most cases are known by their message text alone, so these strings have to match
// the server's wording.
TokenRefusal tokenRefusal(const QList<GraphQLError>& errors) {
    for (const auto& e : errors) {
        const QString code = e.code();
        if (code == QLatin1String("invalid-jwt") || e.message.contains(QLatin1String("Could not verify JWT")) ||
            e.message.contains(QLatin1String("JWTExpired")))
            return TokenRefusal::sessionEnded;
        if (e.message.contains(QLatin1String("this account is disabled")) || e.message.contains(QLatin1String("this account was removed")))
            return TokenRefusal::accountDisabled;
        if (e.message.contains(QLatin1String("not in allowed roles")) || e.message.contains(QLatin1String("role of this account has changed")))
            return TokenRefusal::roleRefused;
    }
    return TokenRefusal::none;
}

bool refusedForMaintenance(const QList<GraphQLError>& errors) {
    for (const auto& e : errors)
        if (e.code() == QLatin1String("maintenance-mode")) return true;
    return false;
}

namespace {

std::map<int, std::function<void()>>& maintenanceRefusalListeners() {
    static std::map<int, std::function<void()>> listeners;
    return listeners;
}

void tellMaintenanceRefusal() {
    // A copy: a listener may remove itself or others.
    const std::map<int, std::function<void()>> listeners = maintenanceRefusalListeners();
    // The copy is walked but the live map is asked before each call: a listener removed by an
    // earlier one is skipped, and one added meanwhile waits for the next refusal.
    for (const auto& [id, listener] : listeners)
        if (maintenanceRefusalListeners().count(id)) listener();
}

} // namespace

int addMaintenanceRefusalListener(std::function<void()> listener) {
    static int next = 0;
    // Ids start at 1 and grow with each call, so removing a listener does not free its id for
    // another.
    maintenanceRefusalListeners()[++next] = std::move(listener);
    return next;
}

void removeMaintenanceRefusalListener(int id) { maintenanceRefusalListeners().erase(id); }

QCoro::Task<QueryResult> GraphQLClient::query(QueryOptions options) {
    // Read in its own statement because options is moved in the next one, where the order of
    // evaluating arguments is not fixed.
    FetchPolicy policy = options.fetchPolicy.value_or(FetchPolicy::cacheFirst);
    return send(std::move(options), policy);
}

QCoro::Task<QueryResult> GraphQLClient::mutate(MutationOptions options) {
    // A repeated mutation must reach the server, so the cache is not consulted by default.
    FetchPolicy policy = options.fetchPolicy.value_or(FetchPolicy::networkOnly);
    return send(std::move(options), policy);
}

QCoro::Task<QueryResult> GraphQLClient::send(QueryOptions options, FetchPolicy policy) {
    // Keeps this client (and its cache) alive until the operation ends, even when cleared.
    auto self = shared_from_this();
    const QString key = cacheKey(options);
    if (policy == FetchPolicy::cacheFirst || policy == FetchPolicy::cacheOnly) {
        if (const Json* hit = self->cache_.find(key)) {
            QueryResult r;
            r.data = *hit;
            co_return r;
        }
        // A miss under cacheOnly gives a default result and goes no further, even with a valid
        // endpoint.
        if (policy == FetchPolicy::cacheOnly) co_return QueryResult{};
    }
    // The production flavour without a configuration document ends here, before a token is
    // fetched.
    if (self->endpoint_.isEmpty() || !self->endpoint_.isValid())
        co_return linkFailure(LinkException::Kind::other, QStringLiteral("No GraphQL endpoint configured"));

    // Runs at most twice: the one continue below requires that no retry has happened yet.
    for (bool retried = false;; retried = true) {
        std::map<QString, QString> headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                                           {QStringLiteral("Accept"), QStringLiteral("application/json")}};
        if (self->authLink_) {
            std::optional<QString> tokenError;
            QString token;
            try {
                // Fetched on each pass, so the second one carries the renewed token.
                token = co_await self->authLink_();
            } catch (const std::exception& e) {
                tokenError = QString::fromUtf8(e.what());
            } catch (...) {
                tokenError = QStringLiteral("unknown error");
            }
            if (tokenError) co_return linkFailure(LinkException::Kind::token, *tokenError);
            headers[QStringLiteral("Authorization")] = token;
        }
        // Added last, so an operation's own header replaces a default of the same name,
        // Authorization included.
        for (const auto& [k, v] : options.context.headers) headers[k] = v;

        Json body = {{"query", options.document.toStdString()}, {"variables", options.variables}};
        if (!options.operationName.isEmpty()) body["operationName"] = options.operationName.toStdString();
        const QByteArray payload = jsonText(body).toUtf8();

        HttpResponse response;
        std::shared_ptr<const LinkException> linkError;
        try {
            response = co_await self->http_->post(self->endpoint_, headers, payload);
        } catch (const LinkException& e) {
            // Caught ahead of std::exception so that the link's own kind and status survive; other
            // exceptions are reported as network failures.
            linkError = std::make_shared<LinkException>(e);
        } catch (const std::exception& e) {
            linkError = std::make_shared<LinkException>(LinkException::Kind::network, QString::fromUtf8(e.what()));
        }
        if (linkError) co_return failure({}, linkError);

        Json parsed;
        bool parsedOk = true;
        auto parseBody = [](const QByteArray& text) -> std::optional<Json> {
            try {
                return parseJson(std::string_view(text.constData(), std::size_t(text.size())));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        // A large reply (tens of thousands of rows) takes longer than a frame to parse: on a worker,
        // which also makes the cache's copy of the data.
        std::optional<Json> read;
        std::optional<Json> cacheCopy;
        if (response.body.size() > kWorkerParseBytes) {
            using Parsed = std::pair<std::optional<Json>, std::optional<Json>>;
            const bool copy = policy != FetchPolicy::noCache;
            // The worker has its own handle on the body and does not touch cache_, which is
            // written after the await.
            QFuture<Parsed> parsing = QtConcurrent::run([parseBody, body = response.body, copy] {
                Parsed out{parseBody(body), std::nullopt};
                const std::optional<Json>& p = out.first;
                // These are the conditions under which the data is stored at the end; otherwise a
                // copy would be wasted.
                if (copy && p && p->is_object() && !p->contains("errors")) {
                    const auto data = p->find("data");
                    if (data != p->end() && !data->is_null()) out.second = *data;
                }
                return out;
            });
            Parsed both = co_await parsing;
            read = std::move(both.first);
            cacheCopy = std::move(both.second);
        } else {
            read = parseBody(response.body);
        }
        if (read) parsed = std::move(*read);
        else parsedOk = false;
        const bool httpOk = response.statusCode >= 200 && response.statusCode < 300;
        QList<GraphQLError> errors;
        // Read before the status is judged, so an HTTP failure also carries the server's errors.
        // Renewal and the maintenance listeners below are reached with a 2xx status.
        if (parsedOk && parsed.is_object() && parsed.contains("errors")) errors = parseErrors(parsed["errors"]);
        if (!httpOk) {
            co_return failure(errors, std::make_shared<LinkException>(
                                          LinkException::Kind::http,
                                          QStringLiteral("HTTP %1: %2").arg(response.statusCode).arg(lastBodyText(response.body)),
                                          response.statusCode));
        }
        // Catches, for example, an HTML page answered with status 200.
        if (!parsedOk || !parsed.is_object() || (!parsed.contains("data") && !parsed.contains("errors"))) {
            co_return linkFailure(LinkException::Kind::parse,
                                  QStringLiteral("Response is not a GraphQL result: ") + lastBodyText(response.body),
                                  response.statusCode);
        }
        if (!errors.isEmpty()) {
            if (refusedForMaintenance(errors)) tellMaintenanceRefusal();
            // Without both links, as in UnAuthClient, a refusal is returned like any other error.
            const TokenRefusal refusal = self->authLink_ && self->refusalLink_ ? tokenRefusal(errors) : TokenRefusal::none;
            // A refused token is renewed once; the operation then goes again with the new one.
            if (refusal != TokenRefusal::none && (!retried || refusal != TokenRefusal::sessionEnded)) {
                // On the first pass each kind of refusal comes here. On the second a session that
                // is still refused does not, which prevents endless renewal, but a disabled
                // account or refused role does, so that the session is ended.
                const bool renewed = co_await self->refusalLink_(refusal);
                if (renewed && !retried) continue;
            }
            // Data that came beside the errors is neither returned nor cached.
            co_return failure(errors);
        }
        QueryResult r;
        r.data = parsed.contains("data") ? std::move(parsed["data"]) : Json(nullptr);
        // Null data is not stored, so a later cacheFirst query asks the server again. Small
        // replies are copied here, large ones were copied on the worker.
        if (policy != FetchPolicy::noCache && !r.data.is_null()) self->cache_.write(key, cacheCopy ? std::move(*cacheCopy) : Json(r.data));
        co_return r;
    }
}

// ---- Graph ----------------------------------------------------------------------------------

Graph& Graph::api() {
    static Graph g;
    return g;
}

std::shared_ptr<GraphQLClient> Graph::client() { return storedClient(true); }
std::shared_ptr<GraphQLClient> Graph::init() { return newGraphQLClient(&Graph::getToken, &Graph::renewRefusedToken); }

QCoro::Task<bool> Graph::renewRefusedToken(TokenRefusal refusal) {
    AuthSessionSource& source = AuthSessionSource::instance();
    // A new token would not help a disabled account or a refused role, so the session is ended and
    // false keeps send from trying again.
    if (refusal != TokenRefusal::sessionEnded) {
        const SessionEnd why = refusal == TokenRefusal::accountDisabled ? SessionEnd::disabled : SessionEnd::accessChanged;
        co_await source.endRefusedSession(why);
        co_return false;
    }
    // A refused refresh ends the session (and says why) in the session source.
    AuthSession session;
    try {
        session = co_await source.fetchAuthSession(true);
    } catch (const std::exception&) {
        // The reason is dropped here because send then returns the server's original refusal.
        co_return false;
    }
    co_return !session.userPoolTokensError && session.idToken.has_value();
}
void Graph::clearClient() { clientSlot(true).reset(); }
bool Graph::hasClient() { return clientSlot(true) != nullptr; }

// Makes up to three attempts, waiting 400 ms and then 800 ms, and repeats after network failures
// alone. What it throws becomes a token failure in send.
QCoro::Task<QString> Graph::getToken() {
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            AuthSession session = co_await AuthSessionSource::instance().fetchAuthSession(false);
            if (session.userPoolTokensError) std::rethrow_exception(session.userPoolTokensError);
            if (!session.idToken) throw SignedOutException();
            co_return QStringLiteral("Bearer ") + *session.idToken;
        } catch (const SignedOutException&) {
            // Being signed out is an answer, not a disturbance, so it skips the retry.
            throw;
        } catch (...) {
            // Kept for later because co_await is not allowed inside a catch block, and the retry
            // has to sleep.
            failure = std::current_exception();
        }
        if (attempt < 3 && isNetworkFailure(failure)) {
            co_await TimerSource::instance().sleep(Duration::fromMilliseconds(400 * attempt));
            continue;
        }
        std::rethrow_exception(failure);
    }
}

// ---- UnAuthClient ---------------------------------------------------------------------------

UnAuthClient& UnAuthClient::api() {
    static UnAuthClient c;
    return c;
}

std::shared_ptr<GraphQLClient> UnAuthClient::client() { return storedClient(false); }
// With no auth link send adds no Authorization header, and with no refusal link it renews nothing.
std::shared_ptr<GraphQLClient> UnAuthClient::init() { return newGraphQLClient(nullptr); }
void UnAuthClient::clearClient() { clientSlot(false).reset(); }
bool UnAuthClient::hasClient() { return clientSlot(false) != nullptr; }

} // namespace kv
