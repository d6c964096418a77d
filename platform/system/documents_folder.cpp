/*
 * Finds the user's documents folder through QStandardPaths, unless another folder object, not
 * owned here, has been installed for the whole process.
 */
#include "platform/system/documents_folder.h"

#include <QStandardPaths>

namespace kv {

namespace {
const DocumentsFolder* g_documentsFolder = nullptr;
}

const DocumentsFolder& DocumentsFolder::instance() {
    static DesktopDocumentsFolder desktop;
    return g_documentsFolder ? *g_documentsFolder : desktop;
}

void DocumentsFolder::setInstance(const DocumentsFolder* folder) { g_documentsFolder = folder; }

QString DesktopDocumentsFolder::path() const { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

} // namespace kv
