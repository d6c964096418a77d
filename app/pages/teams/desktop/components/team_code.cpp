/*
 * Derives a team's chip code by splitting its trimmed name into words.
 */
#include "app/pages/teams/desktop/components/team_code.h"

#include <QRegularExpression>
#include <QStringList>

namespace kv {

QString teamCode(const std::optional<QString>& name) {
    const QString trimmed = name.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("—");
    static const QRegularExpression separators(QStringLiteral("[\\s\\-_/]+"));
    const QStringList parts = trimmed.split(separators, Qt::SkipEmptyParts);
    // A name of separators alone, such as "--", survives the trim but yields no words, so front()
    // below would have nothing to read.
    if (parts.isEmpty()) return QStringLiteral("—");
    if (parts.size() == 1) return parts.front().left(3).toUpper();
    QString code;
    for (int i = 0; i < std::min<qsizetype>(3, parts.size()); ++i) code += parts[i].front();
    return code.toUpper();
}

} // namespace kv
