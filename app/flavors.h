#pragma once

#include "platform/base/json_fwd.h"
#include "platform/cloud/cloud_core.h"
#include "platform/system/local_notification_service.h"

#include <QString>
#include <optional>

namespace kv {

enum class Flavor { prod, dev };

// "Flavor.prod", "Flavor.dev"
QString toString(Flavor flavor);

// The flavour-dependent configuration. Endpoints and cloud identifiers are deployment settings:
// they come from the configuration document (the file named by KV_CONFIG_FILE, else
// data/korvane.json beside the program), whose "dev" and "prod" objects hold each flavour's
// settings. Without a document the development flavour points at the local backend
// (KV_BACKEND_URL, default http://127.0.0.1:8787); the production flavour then has none.
class F {
public:
    static std::optional<Flavor> currentFlavor();
    static void setCurrentFlavor(Flavor flavor);
    static bool isDev() { return currentFlavor() != Flavor::prod; }

    // "Korvane" for prod, "Korvane Dev" for dev.
    static QString title();
    // The text of the flavour's cloud configuration document; empty when there is none.
    static QString amplifyConfig();
    // prod: the update manifest address (".../windows/latest.json"); dev: none.
    static std::optional<QString> windowsUpdateManifestUrl();
    // The GraphQL endpoint ("…/v1/graphql"); empty when not configured.
    static QString graphqlEndpoint();
    // Overall time-out of one GraphQL request, in seconds (setting "graphqlRequestTimeoutSeconds", default 120).
    static int graphqlRequestTimeoutSeconds();
    static CloudAppOptions cloudAppOptions();
    static NotificationSettings notificationSettings();

    // The whole configuration document (read once).
    static const Json& configuration();
    // Replaces the document (tests, or a host that has it already); null re-reads the default.
    static void setConfiguration(std::optional<Json> document);

private:
    static const Json& flavorSection();
};

} // namespace kv
