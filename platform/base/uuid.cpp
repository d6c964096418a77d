/*
 * Makes random UUID text from the system generator and tests whether a text has the dashed hex
 * form.
 */
#include "platform/base/uuid.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace kv {

QString uuidV4() {
    quint8 b[16];
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < 16; i += 4) {
        const quint32 r = gen->generate();
        b[i] = quint8(r);
        b[i + 1] = quint8(r >> 8);
        b[i + 2] = quint8(r >> 16);
        b[i + 3] = quint8(r >> 24);
    }
    // The high half of byte 6 carries the version, 4, and the low half stays random: 0xAB becomes
    // 0x4B.
    b[6] = quint8((b[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 must be 10, the standard variant: 0xFF becomes 0xBF.
    b[8] = quint8((b[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += QLatin1Char('-');
        out += QLatin1Char(hex[b[i] >> 4]);
        out += QLatin1Char(hex[b[i] & 0xF]);
    }
    return out;
}

bool isUuid(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(text).hasMatch();
}

} // namespace kv
