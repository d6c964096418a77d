/*
 * Keeps the chosen flavour and the configuration document in two process-wide slots and answers
 * settings from them. The document is loaded on first use, and local backend defaults fill in a
 * missing "dev" section. The accessors for endpoints, cloud options and notifications read through
 * flavorSection, which picks the section of the current flavour, so a change of flavour takes
 * effect at the next call. Absent settings come back as empty values or defaults, not as errors.
 */
#include "app/flavors.h"
#include "platform/base/json.h"
#include "platform/base/log_categories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>

namespace kv {

namespace {

// A static inside a function is built on first use, so callers do not depend on the order in which
// globals are initialised.
std::optional<Flavor>& flavorSlot() {
    static std::optional<Flavor> f;
    return f;
}

std::optional<Json>& configSlot() {
    static std::optional<Json> c;
    return c;
}

QString localBackendUrl() {
    QString url = qEnvironmentVariable("KV_BACKEND_URL");
    // An empty variable counts as unset. Trailing slashes go because the paths appended later
    // begin with one.
    if (url.isEmpty()) url = QStringLiteral("http://127.0.0.1:8787");
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

// The development defaults: everything on the local backend.
Json devDefaults() {
    // Sign-in, identity and GraphQL share this base; storage lives under its "/storage" path.
    const std::string base = localBackendUrl().toStdString();
    Json amplify = {
        {"UserAgent", "aws-amplify-cli/2.0"},
        {"Version", "1.0"},
        {"auth",
         {{"plugins",
           {{"awsCognitoAuthPlugin",
             {{"UserAgent", "aws-amplify-cli/2.0"},
              {"Version", "1.0"},
              {"CredentialsProvider",
               {{"CognitoIdentity",
                 {{"Default",
                  {{"PoolId", "us-east-2:00000000-0000-4000-8000-000000000000"},
                   {"Region", "us-east-2"},
                   {"Endpoint", base}}}}}}},
              {"CognitoUserPool",
               {{"Default",
                 {{"PoolId", "us-east-2_LOCALPOOL"},
                  {"AppClientId", "korvane-app"},
                  {"Region", "us-east-2"},
                  {"Endpoint", base}}}}},
              {"Auth", {{"Default", {{"authenticationFlowType", "USER_SRP_AUTH"}}}}}}}}}}},
        {"storage",
         {{"plugins",
           {{"awsS3StoragePlugin",
             {{"bucket", "korvane-local"},
              {"region", "us-east-2"},
              {"defaultAccessLevel", "guest"},
              {"endpoint", base + "/storage"}}}}}}}};
    Json dev = {{"graphqlEndpoint", base + "/v1/graphql"},
                {"amplify", amplify},
                {"notifications", {{"appUserModelId", "org.korvane.app.dev"}, {"activationGuid", ""}}}};
    // Wrapped under "dev" to have the same shape as a document read from a file.
    return Json{{"dev", dev}};
}

Json readDefault() {
    QString path = qEnvironmentVariable("KV_CONFIG_FILE");
    // applicationDirPath needs the application object. Without it and without the variable the
    // path stays empty and the defaults alone apply.
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/data/korvane.json");
    Json doc = Json::object();
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        try {
            doc = parseJson(QString::fromUtf8(file.readAll()));
            // Valid JSON that is not an object, such as an array, takes the same way out as a
            // syntax error: a warning, then an empty document.
            if (!doc.is_object()) throw std::runtime_error("not an object");
        } catch (const std::exception& e) {
            qCWarning(kvApp).noquote() << "Configuration document" << path << "ignored:" << e.what();
            doc = Json::object();
        }
    }
    // A "dev" section in the file is taken whole; the defaults are not merged into it. A file with
    // just "prod" still gets them.
    if (!doc.contains("dev")) doc["dev"] = devDefaults()["dev"];
    return doc;
}

QString textAt(const Json& section, const char* key) {
    // The key is checked first because [] on a const Json must not be given a missing one. A wrong
    // type reads as an absent setting.
    if (!section.is_object() || !section.contains(key) || !section[key].is_string()) return QString();
    return toQString(section[key].get<std::string>());
}

} // namespace

QString toString(Flavor flavor) {
    return flavor == Flavor::prod ? QStringLiteral("Flavor.prod") : QStringLiteral("Flavor.dev");
}

std::optional<Flavor> F::currentFlavor() { return flavorSlot(); }
void F::setCurrentFlavor(Flavor flavor) { flavorSlot() = flavor; }

// An unset flavour differs from prod, so it gets the development title, just as flavorSection
// gives it the "dev" section.
QString F::title() {
    return currentFlavor() == Flavor::prod ? QStringLiteral("Korvane") : QStringLiteral("Korvane Dev");
}

// The reference points into the slot, so it must not be kept across setConfiguration.
const Json& F::configuration() {
    if (!configSlot()) configSlot() = readDefault();
    return *configSlot();
}

void F::setConfiguration(std::optional<Json> document) { configSlot() = std::move(document); }

const Json& F::flavorSection() {
    // Static because a reference to it is returned.
    static const Json empty = Json::object();
    const Json& doc = configuration();
    const char* key = currentFlavor() == Flavor::prod ? "prod" : "dev";
    return doc.contains(key) && doc[key].is_object() ? doc[key] : empty;
}

QString F::amplifyConfig() {
    const Json& s = flavorSection();
    if (!s.contains("amplify")) return QString();
    // The setting may be ready-made text, passed on as it is, or an object like the one in
    // devDefaults, which is written out as JSON.
    const Json& a = s["amplify"];
    if (a.is_string()) return toQString(a.get<std::string>());
    if (a.is_object()) return jsonText(a);
    return QString();
}

std::optional<QString> F::windowsUpdateManifestUrl() {
    if (currentFlavor() != Flavor::prod) return std::nullopt;
    QString host = textAt(flavorSection(), "downloadHost");
    if (host.isEmpty()) return std::nullopt;
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    // A bare host name gets https; an address that names its scheme keeps it.
    if (!host.contains(QStringLiteral("://"))) host.prepend(QStringLiteral("https://"));
    return host + QStringLiteral("/windows/latest.json");
}

QString F::graphqlEndpoint() { return textAt(flavorSection(), "graphqlEndpoint"); }

int F::graphqlRequestTimeoutSeconds() {
    const Json& s = flavorSection();
    if (s.contains("graphqlRequestTimeoutSeconds") && s["graphqlRequestTimeoutSeconds"].is_number()) {
        // Fractions are cut off: 30.9 gives 30, while 0.5 becomes 0 and falls through to the
        // default, as negative values do.
        int v = s["graphqlRequestTimeoutSeconds"].get<int>();
        if (v > 0) return v;
    }
    return 120;
}

CloudAppOptions F::cloudAppOptions() {
    const Json& s = flavorSection();
    const Json& o = s.contains("cloudAppOptions") ? s["cloudAppOptions"] : Json::object();
    // The values are matched by position, so their order must follow the fields of
    // CloudAppOptions.
    return {textAt(o, "apiKey"),        textAt(o, "appId"),         textAt(o, "messagingSenderId"),
            textAt(o, "projectId"),     textAt(o, "authDomain"),    textAt(o, "storageBucket"),
            textAt(o, "measurementId")};
}

NotificationSettings F::notificationSettings() {
    const Json& s = flavorSection();
    const Json& n = s.contains("notifications") ? s["notifications"] : Json::object();
    // The display name is the same for both flavours, unlike title().
    return {QStringLiteral("Korvane"), textAt(n, "appUserModelId"), textAt(n, "activationGuid")};
}

} // namespace kv
