#pragma once

#include <QByteArray>
#include <QString>

namespace kv {

// A page for the web view: its text, and the one JSON message it asks the bridge for. Nothing
// of the recording is written into the text itself.
struct MapPage {
    QString html;
    QByteArray data;
};

} // namespace kv
