#pragma once
// Test helper: the cloud client's object storage against an in-process local backend, signed in
// as a freshly registered user, as the raw GPS recordings use it.

#include "app/services/raw_object_store.h"
#include "devserver/devserver.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

inline QString rawStoreDocument(const QString& base, const std::string& bucket) {
    const std::string b = base.toStdString();
    Json cognito = Json::object();
    cognito["CredentialsProvider"]["CognitoIdentity"]["Default"] = {{"PoolId", devserver::kLocalIdentityPoolId}, {"Region", "us-east-2"}, {"Endpoint", b}};
    cognito["CognitoUserPool"]["Default"] = {
        {"PoolId", "us-east-2_LOCALPOOL"}, {"AppClientId", "korvane-app"}, {"Region", "us-east-2"}, {"Endpoint", b}};
    cognito["Auth"]["Default"]["authenticationFlowType"] = "USER_PASSWORD_AUTH";
    Json doc = Json::object();
    doc["auth"]["plugins"]["awsCognitoAuthPlugin"] = cognito;
    doc["storage"]["plugins"]["awsS3StoragePlugin"] = {{"bucket", bucket}, {"region", "us-east-2"}, {"endpoint", b + "/storage"}};
    return QString::fromStdString(doc.dump());
}

// A registered, signed-in storage user of `server`; `bucket` other than the backend's gives a
// store every request of which the backend refuses.
class RawStoreSession {
public:
    explicit RawStoreSession(devserver::DevServer& server, const QString& email = QStringLiteral("coach@example.com"),
                             const std::string& bucket = "korvane-local") {
        auth = std::make_unique<CloudAuth>(std::make_shared<InMemorySecureStore>());
        auth->configure(rawStoreDocument(server.baseUrl(), bucket));
        const QString password = QStringLiteral("Password-1");
        runTask(auth->signUp(email, password, {{QStringLiteral("email"), email}, {QStringLiteral("name"), QStringLiteral("Coach")}}));
        runTask(auth->confirmSignUp(email, QString::fromStdString(server.outbox().back().code)));
        runTask(auth->signIn(email, password));
        storage = std::make_unique<CloudStorage>(*auth);
        store = std::make_shared<CloudRawObjectStore>(*storage);
    }
    QByteArray download(const QString& key) { return runTask(storage->downloadData(StoragePath::of(key))); }

    std::unique_ptr<CloudAuth> auth;
    std::unique_ptr<CloudStorage> storage;
    std::shared_ptr<CloudRawObjectStore> store;
};

} // namespace kv::test
