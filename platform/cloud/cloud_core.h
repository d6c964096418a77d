#pragma once

#include <QCoroTask>
#include <QString>

namespace kv {

// Web app options of the cloud SDK core (deployment settings).
struct CloudAppOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;
};

// The cloud SDK core: only initialised; nothing else in the application uses it.
class CloudCore {
public:
    // The call name the launch services log.
    static constexpr const char* initializeCallName = "CloudCore.initializeApp";
    static QCoro::Task<void> initializeApp(CloudAppOptions options);
    static bool isInitialized();
};

} // namespace kv
