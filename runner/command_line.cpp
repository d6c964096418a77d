/*
 * Turns raw program arguments into Qt strings.
 */
#include "runner/command_line.h"

#include <QStringDecoder>
#include <cstring>

namespace kv {

QString argumentToUtf8(const char* argument) {
    if (!argument) return {};
    // Stateless makes a sequence cut off at the end an error instead of input kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(argument, qsizetype(std::strlen(argument))));
    return decoder.hasError() ? QString() : text;
}

QStringList readCommandLineUtf8(int argc, const char* const* argv) {
    QStringList list;
    if (!argv) return list;
    for (int i = 1; i < argc; ++i) list.append(argumentToUtf8(argv[i]));
    return list;
}

} // namespace kv
