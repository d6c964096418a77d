#pragma once
// The sign-in and object-storage halves of the local backend on the GraphQL server's port:
// POST / (user pool and identity pool, by X-Amz-Target), GET /.well-known/jwks.json, and
// /storage/<bucket>/<key>.

#include "devserver/object_store.h"
#include "devserver/user_pool.h"

#include <QString>

#include <memory>

class QHttpServer;

namespace kv::devserver {

class Store;

class AuthRoutes {
public:
    AuthRoutes(Store& store, const SigningKey& key, UserPoolOptions options, const QString& objectFolder);
    void install(QHttpServer& http);

    UserPool& pool() { return pool_; }

private:
    const SigningKey& key_;
    UserPool pool_;
    ObjectStore objects_;
};

} // namespace kv::devserver
