/*
 * Reads the text configuration of a pod drive and formats the sizes, dates and descriptions of its
 * files and scans. PodConfig::parse stores raw text pairs, and the typed getters convert them on
 * each call, so a malformed value shows up as an absent result there and not as a parse failure.
 */
#include "app/models/pod_volume.h"

#include "app/models/record_support.h"
#include "platform/base/number_format.h"

#include <limits>

namespace kv {

// Lines are split first and then cut at each ";", so a value cannot contain a semicolon. It may
// contain "=", because only the first one separates: "a=b=c" gives "b=c" for "a".
PodConfig PodConfig::parse(const QString& text) {
    PodConfig c;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringList entries = line.split(QLatin1Char(';'));
        for (const QString& raw : entries) {
            const QString entry = raw.trimmed();
            if (entry.isEmpty()) continue;
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            // Skips entries with no "=" (index -1) and entries with an empty key (index 0).
            if (eq <= 0) continue;
            const QString key = entry.left(eq).trimmed().toLower();
            const QString value = entry.mid(eq + 1).trimmed();
            bool replaced = false;
            // A repeated key takes the last value but keeps its first position: "a=1;b=2;a=3"
            // gives a: 3, then b: 2.
            for (auto& kv : c.values_) {
                if (kv.first == key) {
                    kv.second = value;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) c.values_.emplace_back(key, value);
        }
    }
    return c;
}

// The comparison is exact and parse stores keys in lower case, so callers must pass a lower-case
// key.
std::optional<QString> PodConfig::value(const QString& key) const {
    for (const auto& kv : values_) {
        if (kv.first == key) return kv.second;
    }
    return std::nullopt;
}

// The whole text must be a number, apart from surrounding space; a stray character such as the "."
// in "7.0" gives none. A leading zero does not mean octal, so "07" is 7, and "0x1F" accumulates
// -1, then -31, and returns 31.
std::optional<int64_t> parseConfigInteger(const QString& raw) {
    const QString text = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
        (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Empty text, a lone sign and a bare "0x" end here, as no digit follows.
    if (i >= text.size()) return std::nullopt;
    // Accumulate as a negative number so the most negative value fits.
    int64_t acc = 0;
    const int64_t minValue = std::numeric_limits<int64_t>::min();
    for (; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        int digit = -1;
        if (ch >= u'0' && ch <= u'9') digit = ch - u'0';
        else if (base == 16 && ch >= u'a' && ch <= u'f') digit = ch - u'a' + 10;
        else if (base == 16 && ch >= u'A' && ch <= u'F') digit = ch - u'A' + 10;
        if (digit < 0) return std::nullopt;
        // Tests before multiplying, since signed overflow is undefined. Division cuts toward zero,
        // which makes the bound exact: in base 10, with acc at -922337203685477580, a next digit
        // of 8 reaches the minimum and 9 is refused.
        if (acc < (minValue + digit) / base) return std::nullopt;
        acc = acc * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (acc == minValue) return std::nullopt;
        return -acc;
    }
    return acc;
}

std::optional<int64_t> PodConfig::playerNumber() const {
    auto v = value(QStringLiteral("player_number"));
    return v ? parseConfigInteger(*v) : std::nullopt;
}

std::optional<int64_t> PodConfig::logInterval() const {
    auto v = value(QStringLiteral("log_interval"));
    return v ? parseConfigInteger(*v) : std::nullopt;
}

std::optional<bool> PodConfig::bootloader() const {
    auto v = value(QStringLiteral("bootloader"));
    if (!v) return std::nullopt;
    const QString s = v->trimmed().toLower();
    if (s == QLatin1String("yes") || s == QLatin1String("true") || s == QLatin1String("1")) return true;
    if (s == QLatin1String("no") || s == QLatin1String("false") || s == QLatin1String("0")) return false;
    // An unknown word such as "on" is reported as unset, not as false.
    return std::nullopt;
}

QString PodConfig::toString() const {
    QStringList parts;
    for (const auto& kv : values_) parts << kv.first + QStringLiteral(": ") + kv.second;
    return QStringLiteral("PodConfig({") + parts.join(QStringLiteral(", ")) + QStringLiteral("})");
}

QString formatByteCount(int64_t n) {
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    // The unit is chosen from the count before rounding, so 1048575 bytes reads "1024.0 KB" and
    // one byte more reads "1.0 MB".
    if (n < 1024 * 1024) return toStringAsFixed(double(n) / 1024.0, 1) + QStringLiteral(" KB");
    return toStringAsFixed(double(n) / (1024.0 * 1024.0), 1) + QStringLiteral(" MB");
}

QString UsbPodFile::fileNameOf(const QString& path) {
    // The rightmost separator of either kind wins, so Windows and Unix paths work on each
    // platform. With neither, both searches give -1 and the path is returned whole.
    const qsizetype at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return at < 0 ? path : path.mid(at + 1);
}

QString UsbPodFile::formattedSize() const { return formatByteCount(sizeBytes); }

QString UsbPodFile::formattedDate() const {
    const auto f = date.fields();
    // Day comes before month, and neither is padded with zeros.
    return QStringLiteral("%1/%2/%3").arg(f.day).arg(f.month).arg(f.year);
}

QString UsbPodFile::toString() const {
    return rec::FieldText("UsbPodFile")
        .add("path", path)
        .add("fileName", fileName)
        .add("date", date)
        .add("time", time)
        .add("sizeBytes", sizeBytes)
        .str();
}

// Summed anew on each call, so it follows changes to files; an empty list gives 0.
int64_t UsbPodDevice::totalSizeBytes() const {
    int64_t total = 0;
    for (const auto& f : files) total += f.sizeBytes;
    return total;
}

QString UsbPodDevice::formattedTotalSize() const { return formatByteCount(totalSizeBytes()); }

QString UsbPodDevice::toString() const {
    return rec::FieldText("UsbPodDevice")
        .add("path", path)
        .add("name", name)
        .add("files", files)
        .add("config", config)
        .str();
}

int UsbScanResult::totalFileCount() const {
    int total = 0;
    for (const auto& d : devices) total += d.fileCount();
    return total;
}

QString UsbScanResult::toString() const {
    return rec::FieldText("UsbScanResult").add("devices", devices).add("error", error).str();
}

} // namespace kv
