/*
 * Turns stored player, position, category and device values into the labels shown on screen. A
 * position's group comes from a table built out of data rows when it has one, and otherwise from
 * the built-in table here. Matching ignores case and outer spaces for positions and categories,
 * and unusable input mostly yields an empty string or no value instead of an error. Trimming a
 * roster to a limit depends on the number at the end of each generic player's name.
 */
#include "app/utils/domain_display.h"

#include "app/models/player_model.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace kv {

namespace {

// Sport and positions are stored in lower case and compared exactly, so input has to be trimmed
// and lowered before a search.
struct DisplayPositionEntry {
    const char* sport;
    std::vector<const char*> positions;
    const char* group;
};

// Sports in search order.
const std::vector<DisplayPositionEntry>& displayPositionTable() {
    // Order decides when the sport does not settle the group: "center" alone finds rugby's "Backs"
    // before basketball's "Centres". Moving rows changes such answers.
    static const std::vector<DisplayPositionEntry> table{
        {"rugby", {"prop", "hooker", "lock", "flanker", "number 8", "number8"}, "Forwards"},
        {"rugby", {"scrum-half", "scrum half", "scrumhalf", "fly-half", "fly half", "flyhalf", "centre", "center", "wing", "fullback"}, "Backs"},
        {"soccer", {"goalkeeper"}, "Goalkeepers"},
        {"soccer", {"defender"}, "Defenders"},
        {"soccer", {"midfielder"}, "Midfielders"},
        {"soccer", {"forward"}, "Forwards"},
        {"hockey", {"goalkeeper"}, "Goalkeepers"},
        {"hockey", {"defender"}, "Defenders"},
        {"hockey", {"midfielder"}, "Midfielders"},
        {"hockey", {"forward"}, "Forwards"},
        {"netball", {"gs", "ga"}, "Attack"},
        {"netball", {"wa", "c", "wd"}, "Midcourt"},
        {"netball", {"gd", "gk"}, "Defence"},
        {"cricket", {"batsman", "batter"}, "Batters"},
        {"cricket", {"bowler"}, "Bowlers"},
        {"cricket", {"all-rounder", "all rounder"}, "All-rounders"},
        {"cricket", {"wicket-keeper", "wicket keeper"}, "Keepers"},
        {"basketball", {"point guard", "shooting guard"}, "Guards"},
        {"basketball", {"small forward", "power forward"}, "Forwards"},
        {"basketball", {"center", "centre"}, "Centres"},
    };
    return table;
}

const char* displayGroupIn(const QString& sport, const QString& position) {
    for (const auto& e : displayPositionTable()) {
        if (sport != QLatin1String(e.sport)) continue;
        for (const char* p : e.positions) {
            if (position == QLatin1String(p)) return e.group;
        }
    }
    return nullptr;
}

bool displaySportKnown(const QString& sport) {
    return std::any_of(displayPositionTable().begin(), displayPositionTable().end(),
                       [&](const DisplayPositionEntry& e) { return sport == QLatin1String(e.sport); });
}

// A missing key and a value that is not a string both read as empty, which callers treat as
// absent.
QString displayRowText(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// 1073741824, large enough to sort names without a number behind the usual numbered ones.
constexpr int kDisplayNoOrdinal = 1 << 30;

} // namespace

QString fallbackPositionGroup(const std::optional<QString>& sport, const QString& position) {
    const QString p = position.trimmed().toLower();
    if (p.isEmpty()) return {};
    QString s = sport.value_or(QString()).trimmed().toLower();
    // The alias is needed because the table has no "football" rows; were some added, the first
    // condition would let them win.
    if (!displaySportKnown(s) && s == QLatin1String("football")) s = QStringLiteral("soccer");
    if (const char* g = displayGroupIn(s, p)) return QString::fromLatin1(g);
    // With an unknown sport, or a position the sport does not list, the first match in any sport
    // is used: "bowler" under soccer still gives "Bowlers".
    for (const auto& e : displayPositionTable()) {
        for (const char* candidate : e.positions) {
            if (p == QLatin1String(candidate)) return QString::fromLatin1(e.group);
        }
    }
    return {};
}

// Each usable row is stored under its position, and under "sport|position" too if it names a
// sport. The bare key is overwritten by later rows, so when two sports share a position name the
// last one holds it, while the combined keys keep both apart. Rows lacking a position or group are
// skipped.
PositionGroupTable tablePositionGroupsFromRows(const std::vector<Json>& rows) {
    PositionGroupTable table;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        const QString position = displayRowText(row, "position"), group = displayRowText(row, "position_group");
        if (position.isEmpty() || group.isEmpty()) continue;
        const QString sport = displayRowText(row, "sport").toLower();
        table[position.toLower()] = group;
        if (!sport.isEmpty()) table[sport + QLatin1Char('|') + position.toLower()] = group;
    }
    return table;
}

QString positionGroupFor(const QString& position, const std::optional<QString>& sport, const PositionGroupTable& table) {
    const QString p = position.trimmed();
    if (p.isEmpty()) return {};
    const QString s = sport.value_or(QString()).trimmed().toLower();
    const QString key = p.toLower();
    // The more specific key goes first: for a rugby prop, "rugby|prop" and then "prop". A blank
    // group counts as not found, so the search moves on and may end in the built-in table.
    for (const QString& k : {s + QLatin1Char('|') + key, key}) {
        const auto it = table.find(k);
        if (it != table.end() && !it->second.trimmed().isEmpty()) return it->second.trimmed();
    }
    return fallbackPositionGroup(sport, position);
}

std::optional<int> chronologicalAgeYears(const std::optional<DateTime>& dateOfBirth, const Clock& clock) {
    if (!dateOfBirth) return std::nullopt;
    const DateTime now = clock.now().toLocal();
    // The birth date's fields are used as stored, without a shift to local time that could move
    // the day.
    const DateTime& b = *dateOfBirth;
    int age = now.year() - b.year();
    // One year less until the birthday is reached: born 15 June 2000, the age is 23 on 14 June
    // 2024 and 24 a day later. Someone born on 29 February turns a year older on 1 March in common
    // years. A birth date in the future may go negative and then gives no age.
    if (b.month() > now.month() || (b.month() == now.month() && now.day() < b.day())) --age;
    if (age < 0) return std::nullopt;
    return age;
}

// Missing or blank parts leave no stray separator: age 17, no category and "Wing" give "17 yrs ·
// Wing".
QString formatPlayerIdentityLine(std::optional<int> age, const std::optional<QString>& category, const std::optional<QString>& position) {
    QStringList parts;
    if (age) parts << QString::number(*age) + QStringLiteral(" yrs");
    for (const auto& text : {category, position}) {
        const QString t = text.value_or(QString()).trimmed();
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Codes are tried over the whole list before labels, so a code match beats a label match that
// stands earlier. A hit returns the code in the category's own spelling; unknown text comes back
// trimmed, not dropped.
std::optional<QString> normalizePlayingCategoryCode(const std::optional<QString>& text, const std::vector<PlayingCategoryModel>& categories) {
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (const auto& c : categories) {
        if (c.code.compare(t, Qt::CaseInsensitive) == 0) return c.code;
    }
    for (const auto& c : categories) {
        if (c.label.compare(t, Qt::CaseInsensitive) == 0) return c.code;
    }
    return t;
}

// Up to 10 characters stay as they are. "Midfielder Seven" becomes "Midfielder S.", and the single
// word "Substitutes" is cut to "Substitute". With two or more words the first is kept whole, so
// the result can exceed 10, and words after the second are dropped.
QString shortPlayerLabel(const QString& name) {
    const QString n = name.trimmed();
    if (n.size() <= 10) return n;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = n.split(space, Qt::SkipEmptyParts);
    if (words.size() < 2) return n.left(10);
    return words[0] + QLatin1Char(' ') + words[1].left(1).toUpper() + QLatin1Char('.');
}

// Reads the digits that end the name: "Player 12" gives 12. No name, no digits or a number too
// large for int all give the placeholder ordinal.
int genericPlayerOrdinal(const std::optional<QString>& name) {
    if (!name) return kDisplayNoOrdinal;
    static const QRegularExpression trailing(QStringLiteral("(\\d+)\\s*$"));
    const auto m = trailing.match(name->trimmed());
    if (!m.hasMatch()) return kDisplayNoOrdinal;
    bool ok = false;
    const int v = m.captured(1).toInt(&ok);
    return ok ? v : kDisplayNoOrdinal;
}

// Limits only generic players; the others are always kept. No limit or a negative one keeps
// everybody, and 0 removes every generic player. With "Player 10", "Player 2" and "Player 1" and a
// limit of 2, the numeric order picks 1 and 2, and the result lists 2 before 1 as the input did.
std::vector<SessionPlayerModel> applyGenericRosterLimit(const std::vector<SessionPlayerModel>& players, std::optional<int> limit) {
    if (!limit || *limit < 0) return players;
    auto isGeneric = [](const SessionPlayerModel& sp) { return sp.player && sp.player->is_generic.value_or(false); };
    std::vector<const SessionPlayerModel*> generic;
    for (const auto& sp : players) {
        if (isGeneric(sp)) generic.push_back(&sp);
    }
    // Besides saving work, this return ensures that the loop below never indexes past the end of
    // generic.
    if (size_t(*limit) >= generic.size()) return players;
    // Dereferencing player is sound because isGeneric admitted only entries that have one. The
    // stable sort lets equal ordinals keep their input order.
    std::stable_sort(generic.begin(), generic.end(), [](const SessionPlayerModel* a, const SessionPlayerModel* b) {
        return genericPlayerOrdinal(a->player->displayName()) < genericPlayerOrdinal(b->player->displayName());
    });
    QStringList kept;
    for (size_t i = 0; i < size_t(*limit); ++i) kept << generic[i]->player_id;
    std::vector<SessionPlayerModel> out;
    for (const auto& sp : players) {
        if (!isGeneric(sp) || kept.contains(sp.player_id)) out.push_back(sp);
    }
    return out;
}

std::optional<QString> formatPodName(const QString& name) {
    // Needs five digits right before the dash and nothing after the number: "12345-007" gives "Pod
    // 7", as the numeric conversion drops leading zeros. A number beyond 64 bits gives no name.
    static const QRegularExpression pod(QStringLiteral("\\d{5}-(\\d+)$"));
    const auto m = pod.match(name);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const qulonglong n = m.captured(1).toULongLong(&ok);
    if (!ok) return std::nullopt;
    return QStringLiteral("Pod ") + QString::number(n);
}

namespace UserRoles {
// A null id and an id outside 1 to 4 both give no name, so callers need a fallback text of their
// own.
std::optional<QString> nameOf(std::optional<int> roleId) {
    if (!roleId) return std::nullopt;
    switch (*roleId) {
    case 1: return QStringLiteral("Player");
    case 2: return QStringLiteral("Coach");
    case 3: return QStringLiteral("Parent");
    case 4: return QStringLiteral("Admin");
    default: return std::nullopt;
    }
}
} // namespace UserRoles

} // namespace kv
