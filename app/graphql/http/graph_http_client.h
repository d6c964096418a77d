#pragma once

#include "platform/base/duration.h"
#include "platform/base/json_fwd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>

class QNetworkAccessManager;

namespace kv {

struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
};

struct GraphHttpSettings {
    Duration connectTimeout = Duration::fromSeconds(30);
    Duration requestTimeout = Duration::fromSeconds(120); // overall, so a request never hangs
};

// A request/response client for the GraphQL transport. Throws LinkException for failures below
// HTTP (connection, time-out); any HTTP status comes back as a response.
class GraphHttpClient {
public:
    virtual ~GraphHttpClient() = default;
    virtual QCoro::Task<HttpResponse> post(QUrl url, std::map<QString, QString> headers, QByteArray body) = 0;
};

// Over one QNetworkAccessManager (one connection pool).
class NetworkGraphHttpClient final : public GraphHttpClient {
public:
    explicit NetworkGraphHttpClient(GraphHttpSettings settings);
    ~NetworkGraphHttpClient() override;
    QCoro::Task<HttpResponse> post(QUrl url, std::map<QString, QString> headers, QByteArray body) override;

private:
    std::unique_ptr<QNetworkAccessManager> nam_;
    GraphHttpSettings settings_;
};

// The HTTP client under both GraphQL clients: 30 s connection time-out and the configured
// overall request time-out.
std::shared_ptr<GraphHttpClient> createGraphHttpClient();
std::shared_ptr<GraphHttpClient> createGraphHttpClient(GraphHttpSettings settings);

} // namespace kv
