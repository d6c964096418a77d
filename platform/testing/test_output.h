#pragma once

#include <QString>

class QWidget;

namespace kv::test {

// A file of the source tree, by its path from the top folder ("app/services/assets/...").
QString sourcePath(const char* relative);
// Folder for files tests leave behind (screenshots of rendered components).
QString outputDir();
// Renders the widget to <outputDir>/<name>.png and checks it is readable (every text against the
// pixels behind it, no widget below its minimum size); each problem fails the running test.
// Returns the path.
QString saveSnapshot(QWidget* widget, const QString& name);

} // namespace kv::test
