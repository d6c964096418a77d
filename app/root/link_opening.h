#pragma once

#include <QStringList>

class QWidget;

namespace kv {

// Opens the link the program was started with (an invitation link) and every link a later
// program hands over, through the router; a handed-over link brings the window to the front.
void openAppLinks(QWidget* app, const QStringList& arguments);

} // namespace kv
