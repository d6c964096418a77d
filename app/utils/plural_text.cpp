/*
 * Forms English plurals by trying a short list of irregular nouns first, then spelling rules, and
 * finally a plain "s". Matching is done in lower case, and the ending is then fitted to the noun's
 * case.
 */
#include "app/utils/plural_text.h"

#include <QStringList>

namespace kv {

namespace {

bool isVowel(QChar c) { return QStringLiteral("aeiou").contains(c.toLower()); }

// The noun's ending put in its case: all capitals when the noun is.
QString inCaseOf(const QString& noun, const QString& ending) {
    // The second test keeps a text without letters, which equals both its forms, from counting as
    // capitals.
    const bool upper = noun == noun.toUpper() && noun != noun.toLower();
    return upper ? ending.toUpper() : ending;
}

} // namespace

QString pluralOf(const QString& noun) {
    if (noun.isEmpty()) return noun;
    const QString lower = noun.toLower();
    struct Irregular {
        const char* one;
        const char* many;
    };
    static const Irregular irregular[] = {{"person", "people"}, {"child", "children"}, {"man", "men"}, {"woman", "women"},
                                          {"analysis", "analyses"}, {"data", "data"}, {"staff", "staff"}};
    for (const Irregular& i : irregular)
        if (lower == QLatin1String(i.one)) return inCaseOf(noun, QString::fromLatin1(i.many));
    // The letter before the "y" decides: "entry" becomes "entries", but "day" falls through to
    // "days".
    if (lower.size() > 1 && lower.endsWith(QLatin1Char('y')) && !isVowel(lower.at(lower.size() - 2)))
        return noun.left(noun.size() - 1) + inCaseOf(noun, QStringLiteral("ies"));
    for (const char* end : {"s", "x", "z", "ch", "sh"})
        if (lower.endsWith(QLatin1String(end))) return noun + inCaseOf(noun, QStringLiteral("es"));
    return noun + inCaseOf(noun, QStringLiteral("s"));
}

// Only exactly 1 takes the singular, so 0 gives "0 users".
QString nounFor(qint64 count, const QString& noun) { return count == 1 ? noun : pluralOf(noun); }

QString countOf(qint64 count, const QString& noun) { return QString::number(count) + QLatin1Char(' ') + nounFor(count, noun); }

} // namespace kv
