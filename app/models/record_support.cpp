/*
 * Holds the non-template part of the record helpers: strict reads from JSON rows, error paths for
 * nested rows, and the hash and text overloads that the header's templates call for each member.
 */
#include "app/models/record_support.h"

#include "platform/base/clock.h"
#include "platform/base/number_format.h"

#include <QHash>
#include <cmath>

namespace kv::rec {

std::optional<int64_t> optWhole(const Json& row, const char* key) {
    if (!row::has(row, key)) return std::nullopt;
    const Json& v = row.at(key);
    // Whole numbers skip the double path, which would lose digits above 2^53.
    if (v.is_number_integer()) return v.get<int64_t>();
    if (!v.is_number_float()) {
        throw RowFormatException(key, std::string("expected num, got ") + row::kindName(v));
    }
    const double d = v.get<double>();
    if (!std::isfinite(d)) throw RowFormatException(key, "not a finite number");
    // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
    return int64_t(std::trunc(d));
}

QString idText(const Json& row, const char* key) { return row::optString(row, key).value_or(QString()); }

std::optional<DateTime> optLocalTime(const Json& row, const char* key) {
    auto t = row::optDateTime(row, key);
    if (t) return t->toLocal();
    return std::nullopt;
}

DateTime timeOrNow(const Json& row, const char* key, const Clock& clock) {
    if (auto t = row::optDateTime(row, key)) return *t;
    return clock.now().toLocal();
}

// Prefix "player" and field "user.name" give "player.user.name"; a field such as "[0].id" is
// joined without a dot.
void rethrowNested(const std::string& prefix, const RowFormatException& e) {
    // what() is "Field '<field>': <message>"; keep the message, extend the field path.
    std::string message = e.what();
    const std::string head = "Field '" + e.field() + "': ";
    // Removes the old head only at the start; otherwise each nesting level would leave another one
    // in the message.
    if (message.rfind(head, 0) == 0) message = message.substr(head.size());
    const std::string sep = (!e.field().empty() && e.field().front() == '[') ? "" : ".";
    throw RowFormatException(prefix + sep + e.field(), message);
}

size_t hashOf(const QString& v) { return size_t(qHash(v)); }
size_t hashOf(const DateTime& v) {
    size_t seed = std::hash<int64_t>()(v.microsecondsSinceEpoch());
    // The same instant held as UTC and as local time gets different hashes.
    hashMix(seed, v.isUtc() ? 1 : 2);
    return seed;
}

QString textOf(const QString& v) { return v; }
QString textOf(const DateTime& v) { return v.toString(); }
QString textOf(int64_t v) { return QString::number(v); }
QString textOf(double v) { return numToString(v); }
QString textOf(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString textOf(const Json& v) { return jsonText(v); }

} // namespace kv::rec
