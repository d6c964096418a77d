#pragma once

#include "platform/system/documents_folder.h"

#include <QTemporaryDir>

namespace kv {

// A documents folder of its own for the exports of one benchmark.
struct ExportsFolder {
    QTemporaryDir dir;
    FixedDocumentsFolder folder{dir.path()};
    ExportsFolder() { DocumentsFolder::setInstance(&folder); }
    ~ExportsFolder() { DocumentsFolder::setInstance(nullptr); }
};

} // namespace kv
