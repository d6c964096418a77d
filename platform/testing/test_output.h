#pragma once

#include <QString>

class QWidget;

namespace kv::test {

// Folder for files tests leave behind (screenshots of rendered components).
QString outputDir();
// Renders the widget to <outputDir>/<name>.png; returns the path.
QString saveSnapshot(QWidget* widget, const QString& name);

} // namespace kv::test
