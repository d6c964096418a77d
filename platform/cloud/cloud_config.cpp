/*
 * Turns the JSON configuration document into a CloudConfig. The parsed document is walked to one
 * section per service, and the fields are then copied out as text. Missing sections and fields of
 * the wrong type read as empty; only unusable JSON or an incomplete user pool throws. The user
 * pool is read first because its region stands in for the others.
 */
#include "platform/cloud/cloud_config.h"

#include "platform/base/json.h"

namespace kv {

namespace {

// The result refers into j, or to the static empty object when a step is missing, so j has to
// outlive it.
const Json& cloudConfigAt(const Json& j, std::initializer_list<const char*> path) {
    static const Json empty = Json::object();
    const Json* cur = &j;
    for (const char* key : path) {
        if (!cur->is_object() || !cur->contains(key)) return empty;
        cur = &(*cur)[key];
    }
    return *cur;
}

QString cloudConfigText(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return QString();
    return toQString(j[key].get<std::string>());
}

QString cloudConfigTrimmed(QString url) {
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

} // namespace

CloudConfig CloudConfig::fromDocument(const QString& json) {
    // With false, a parse error gives a discarded value instead of the library's own exception.
    Json doc = Json::parse(json.toStdString(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw CloudConfigException("The configuration document is not JSON");
    const Json& cognito = cloudConfigAt(doc, {"auth", "plugins", "awsCognitoAuthPlugin"});
    const Json& pool = cloudConfigAt(cognito, {"CognitoUserPool", "Default"});
    const Json& identity = cloudConfigAt(cognito, {"CredentialsProvider", "CognitoIdentity", "Default"});
    const Json& auth = cloudConfigAt(cognito, {"Auth", "Default"});
    const Json& s3 = cloudConfigAt(doc, {"storage", "plugins", "awsS3StoragePlugin"});
    CloudConfig c;
    c.userPoolId = cloudConfigText(pool, "PoolId");
    c.appClientId = cloudConfigText(pool, "AppClientId");
    c.userPoolRegion = cloudConfigText(pool, "Region");
    if (c.userPoolId.isEmpty() || c.appClientId.isEmpty() || c.userPoolRegion.isEmpty())
        throw CloudConfigException("The configuration document has no user pool");
    c.userPoolEndpoint = cloudConfigTrimmed(cloudConfigText(pool, "Endpoint"));
    if (c.userPoolEndpoint.isEmpty())
        c.userPoolEndpoint = QStringLiteral("https://cognito-idp.%1.amazonaws.com").arg(c.userPoolRegion);
    const QString flow = cloudConfigText(auth, "authenticationFlowType");
    // An absent flow leaves the default of CloudConfig in place.
    if (!flow.isEmpty()) c.authenticationFlowType = flow;
    c.identityPoolId = cloudConfigText(identity, "PoolId");
    c.identityPoolRegion = cloudConfigText(identity, "Region");
    // Filled in before the endpoint, whose default host name contains the region.
    if (c.identityPoolRegion.isEmpty()) c.identityPoolRegion = c.userPoolRegion;
    c.identityEndpoint = cloudConfigTrimmed(cloudConfigText(identity, "Endpoint"));
    if (c.identityEndpoint.isEmpty())
        c.identityEndpoint = QStringLiteral("https://cognito-identity.%1.amazonaws.com").arg(c.identityPoolRegion);
    c.bucket = cloudConfigText(s3, "bucket");
    c.storageRegion = cloudConfigText(s3, "region");
    if (c.storageRegion.isEmpty()) c.storageRegion = c.userPoolRegion;
    c.storageEndpoint = cloudConfigTrimmed(cloudConfigText(s3, "endpoint"));
    if (c.storageEndpoint.isEmpty()) c.storageEndpoint = QStringLiteral("https://s3.%1.amazonaws.com").arg(c.storageRegion);
    return c;
}

} // namespace kv
