#pragma once

#include <QCoroTask>

class QWidget;

namespace kv {

// Asks "Sign Out?" over the window of `context`: true when the user chose SIGN OUT. Every place
// that signs a coach out asks this one question.
QCoro::Task<bool> askSignOut(QWidget* context);

} // namespace kv
