#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// Text of one argument read as UTF-8; null or not valid UTF-8 gives the empty string.
QString argumentToUtf8(const char* argument);
// The arguments after the program name, in order, each as UTF-8.
QStringList readCommandLineUtf8(int argc, const char* const* argv);

} // namespace kv
