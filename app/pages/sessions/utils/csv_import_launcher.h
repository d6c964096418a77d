#pragma once

#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace kv {

// A picked file read and split into rows of trimmed-nothing text cells, or why it could not be.
struct CsvImportRead {
    std::vector<std::vector<QString>> rows;
    std::optional<QString> failure; // the text after "Could not read the file: "
};

// Reads the file (at most 10 MiB) as UTF-8 and splits it into rows of cells, CR LF and CR read
// as LF. Pure: runs on a worker.
CsvImportRead readCsvImportFile(const QString& path);

// The session list's IMPORT: a vendor export is read, its vendor recognised, the import state
// prepared and parsed, a session created from the file's first row, and the import sheet opened
// on it. After "Done" the list is refreshed and the new session's details open; when the sheet
// ends without an import the coach is asked whether to keep the new, empty session.
QCoro::Task<void> launchCsvImportWithNewSession(const QWidget* context, ProviderContainer& container, KvNavigator& navigation);

} // namespace kv
