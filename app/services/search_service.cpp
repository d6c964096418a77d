/*
 * Filters loaded players, sessions and teams by a typed query and orders each result list by
 * relevance. The query is lower-cased and trimmed once, and the fields are lower-cased as they are
 * read, so comparisons ignore case. A record is kept when a field contains the query or when its
 * name is within a small edit distance of it. Each kept list is then sorted by how well the name
 * fits. The search keeps no state between calls, and an empty query gives empty lists.
 */
#include "app/services/search_service.h"

#include "app/models/user_model.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

QString searchLower(const std::optional<QString>& s) { return s.value_or(QString()).toLower(); }

QString searchUserName(const PlayerModel& p) { return p.user ? searchLower(p.user->name) : QString(); }

// The date's standard text: "2024-03-05 14:07:09.000" (+ microseconds when not zero, "Z" for UTC).
QString searchDateText(const DateTime& d) {
    // Zero padding keeps the text in fixed columns, so a partial query such as "2024-03" finds the
    // sessions of that month.
    QString s = QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
                    .arg(d.year(), 4, 10, QLatin1Char('0'))
                    .arg(d.month(), 2, 10, QLatin1Char('0'))
                    .arg(d.day(), 2, 10, QLatin1Char('0'))
                    .arg(d.hour(), 2, 10, QLatin1Char('0'))
                    .arg(d.minute(), 2, 10, QLatin1Char('0'))
                    .arg(d.second(), 2, 10, QLatin1Char('0'))
                    .arg(d.millisecond(), 3, 10, QLatin1Char('0'));
    // The microseconds follow the milliseconds with no separator: 9 ms and 5 us read ".009005".
    if (d.microsecond() != 0) s += QStringLiteral("%1").arg(d.microsecond(), 3, 10, QLatin1Char('0'));
    if (d.isUtc()) s += QLatin1Char('Z');
    return s;
}

bool searchMatchesPlayer(const PlayerModel& p, const QString& q) {
    const QString name = searchUserName(p);
    const QString surname = p.user ? searchLower(p.user->surname) : QString();
    // Name and surname are tested separately and not joined. Only the name gets the typo-tolerant
    // test, which runs last because it costs the most.
    return name.contains(q) || surname.contains(q) || searchLower(p.position).contains(q) ||
           searchLower(p.preferred_sport).contains(q) || SearchService::fuzzyMatch(name, q);
}

bool searchMatchesSession(const SessionModel& s, const QString& q) {
    const QString name = searchLower(s.name);
    if (name.contains(q) || searchLower(s.sport).contains(q) || searchLower(s.activity).contains(q) ||
        searchLower(s.session_intensity).contains(q))
        return true;
    // The text is lower-cased because the query is; otherwise the "Z" of a UTC date could not
    // match.
    if (s.date && searchDateText(*s.date).toLower().contains(q)) return true;
    return SearchService::fuzzyMatch(name, q);
}

bool searchMatchesTeam(const TeamModel& t, const QString& q) {
    const QString name = searchLower(t.name);
    return name.contains(q) || searchLower(t.sport).contains(q) || SearchService::fuzzyMatch(name, q);
}

// Steps 1-4 of the relevance order: <0 first before second, >0 after, 0 undecided.
int searchNameRank(const QString& a, const QString& b, const QString& q) {
    // With the query "ann", "ann" comes before "anna" by equality, and "anna" before "joanna" by
    // prefix. Two names that both start with the query stay undecided here.
    if (a == q && b != q) return -1;
    if (b == q && a != q) return 1;
    if (a.startsWith(q) && !b.startsWith(q)) return -1;
    if (b.startsWith(q) && !a.startsWith(q)) return 1;
    return 0;
}

template <typename T, typename Name, typename Tie>
void searchSort(std::vector<T>& items, const QString& q, Name name, Tie tie) {
    // Name fit decides first, then the list's own tie rule, then the alphabet. The sort is stable,
    // so records equal on all three keep their input order.
    std::stable_sort(items.begin(), items.end(), [&](const T& x, const T& y) {
        const QString a = name(x), b = name(y);
        if (int r = searchNameRank(a, b, q)) return r < 0;
        if (int r = tie(x, y)) return r < 0;
        return a < b;
    });
}

} // namespace


int SearchService::levenshteinDistance(const QString& a, const QString& b) {
    if (a == b) return 0;
    if (a.isEmpty()) return int(b.size());
    if (b.isEmpty()) return int(a.size());
    // Two rows of the edit table are enough, since each cell needs only the row above and the cell
    // to its left. Row 0 holds the cost of building each prefix of b from nothing.
    std::vector<int> prev(size_t(b.size()) + 1), cur(size_t(b.size()) + 1);
    for (size_t j = 0; j < prev.size(); ++j) prev[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three choices are delete, insert, and keep or replace. For "ab" against "b" the
            // last cell goes 1, 1, so the distance is 1.
            cur[size_t(j)] = std::min({prev[size_t(j)] + 1, cur[size_t(j) - 1] + 1, prev[size_t(j) - 1] + cost});
        }
        std::swap(prev, cur);
    }
    // The swap after the last pass has left the finished row in prev.
    return prev[size_t(b.size())];
}

bool SearchService::fuzzyMatch(const QString& text, const QString& q) {
    if (text.isEmpty() || q.isEmpty()) return false;
    // Under three characters one allowed edit would match far too much, so a prefix is required
    // instead.
    if (q.size() < 3) return text.startsWith(q);
    // The allowance grows with the query and is rounded up: 3 characters allow 1 edit, 6 allow 2.
    // "jonson" therefore finds "johnson" at distance 1. The whole text is compared, so extra words
    // in it count as edits.
    return levenshteinDistance(text, q) <= int(std::ceil(0.3 * double(q.size())));
}

SearchResults SearchService::search(const QString& query, const std::vector<PlayerModel>& players,
                                    const std::vector<SessionModel>& sessions, const std::vector<TeamModel>& teams) const {
    SearchResults r;
    r.query = query;
    if (query.isEmpty()) return r;
    const QString q = query.toLower().trimmed();
    for (const auto& p : players)
        if (searchMatchesPlayer(p, q)) r.players.push_back(p);
    for (const auto& s : sessions)
        if (searchMatchesSession(s, q)) r.sessions.push_back(s);
    for (const auto& t : teams)
        if (searchMatchesTeam(t, q)) r.teams.push_back(t);
    auto none = [](const auto&, const auto&) { return 0; };
    searchSort(r.players, q, [](const PlayerModel& p) { return searchUserName(p); }, none);
    searchSort(r.sessions, q, [](const SessionModel& s) { return searchLower(s.name); },
               [](const SessionModel& x, const SessionModel& y) {
                   if (!x.date || !y.date) return 0;
                   const auto a = x.date->microsecondsSinceEpoch(), b = y.date->microsecondsSinceEpoch();
                   // The later session sorts first, ahead of any alphabetical order.
                   return a == b ? 0 : (a > b ? -1 : 1);
               });
    searchSort(r.teams, q, [](const TeamModel& t) { return searchLower(t.name); }, none);
    return r;
}

} // namespace kv
