#pragma once
// What the cloud client takes from the flavour's configuration document.

#include <QString>
#include <stdexcept>

namespace kv {

class CloudConfigException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloudConfig {
    QString userPoolId;
    QString appClientId;
    QString userPoolRegion;
    QString userPoolEndpoint; // the user pool's address (https://cognito-idp.<region>.amazonaws.com/ unless given)
    QString authenticationFlowType = QStringLiteral("USER_SRP_AUTH");
    QString identityPoolId;
    QString identityPoolRegion;
    QString identityEndpoint;
    QString bucket;
    QString storageRegion;
    QString storageEndpoint; // path-style base address; https://s3.<region>.amazonaws.com unless given

    // Reads the auth and storage sections; throws CloudConfigException on a malformed document
    // or one without a user pool.
    static CloudConfig fromDocument(const QString& json);
};

} // namespace kv
