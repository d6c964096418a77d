#pragma once

#include "app/models/gps_import.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

// What importing a file into a new session came to.
struct NewSessionImport {
    bool imported = false;
    std::optional<QString> sessionId; // the session, once created (it stays when the import fails)
    QString sessionName;
    ImportState state;                // the import holder's last state
    QStringList problems;             // why nothing or not everything was imported
};

// Imports a vendor export (STATSports, Catapult or PlayerTek) into a new session of the signed-in
// user through the import holder. The session takes the file's name (unless one is given), date
// and sport; a file that names no sport takes the sport the players' linked teams share, else
// the default sport. Once the rows are stored the session is completed.
QCoro::Task<NewSessionImport> importGpsFileIntoNewSession(ProviderContainer& container, QString path,
                                                           std::optional<QString> sessionName = std::nullopt);

} // namespace kv
