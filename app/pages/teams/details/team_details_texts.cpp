/*
 * Turns team, membership and session models into the strings a team page shows, and orders table
 * rows by a column key. Text functions trim optional fields and fall back to fixed wording, while
 * date labels compare calendar days against the clock passed in. Both row sorts hand a three-way
 * comparison to one shared stable sort, so an unknown key leaves the rows in the order they came.
 */
#include "app/pages/teams/details/team_details_texts.h"
#include "app/utils/date_text.h"

#include "app/models/player_model.h"
#include "platform/base/date_format.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace kv {

namespace {

QString detailsTrimmed(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

// Counts calendar days, not spans of 24 hours: 23:50 on Monday and 00:10 on Tuesday are one day
// apart. It reads the date fields as they stand and converts no time zone.
int64_t detailsDayNumber(const DateTime& t) { return daysFromCivil(t.year(), t.month(), t.day()); }

// Sorts a copy with a three-way comparison, negated when descending. Stable, since rows without
// a player compare equal to every row and so give no strict order.
template <typename T, typename Compare>
std::vector<T> detailsSorted(std::vector<T> rows, bool ascending, Compare compare) {
    std::stable_sort(rows.begin(), rows.end(), [&](const T& a, const T& b) {
        const int c = compare(a, b);
        // Flipping the test, rather than reversing the sorted rows, keeps ties in their incoming
        // order in both directions.
        return ascending ? c < 0 : c > 0;
    });
    return rows;
}

int detailsCompareText(const QString& a, const QString& b) { return a < b ? -1 : b < a ? 1 : 0; }

// Missing dates after present ones; else by the given direction of time.
int detailsCompareDates(const std::optional<DateTime>& a, const std::optional<DateTime>& b, bool laterFirst) {
    if (!a && !b) return 0;
    // The sort direction applies to this result too, so undated rows come last when ascending and
    // first when descending.
    if (!a) return 1;
    if (!b) return -1;
    const int64_t x = a->microsecondsSinceEpoch(), y = b->microsecondsSinceEpoch();
    if (x == y) return 0;
    // With laterFirst, an earlier a gives 1 and goes behind b; without it the same pair gives -1.
    return (x < y) == laterFirst ? 1 : -1;
}

QString detailsAgo(int64_t n, const char* unit) {
    if (n == 1) return QStringLiteral("1 %1 ago").arg(QLatin1String(unit));
    return QStringLiteral("%1 %2s ago").arg(n).arg(QLatin1String(unit));
}

} // namespace

QString teamBannerFacts(const TeamModel& team) {
    QStringList parts;
    // The order of this list is the order of the parts in the banner.
    for (const std::optional<QString>* f : {&team.sport, &team.level, &team.age_group})
        if (const QString v = detailsTrimmed(*f); !v.isEmpty()) parts << v.toUpper();
    return parts.join(QStringLiteral(" · "));
}

QString teamBannerTitle(const TeamModel& team) {
    const QString name = detailsTrimmed(team.name);
    return name.isEmpty() ? QStringLiteral("Untitled Team") : name;
}

QString teamRoleLabel(const std::optional<QString>& role) {
    const QString r = role.value_or(QString());
    // Matching is exact and case-sensitive, so a stored "Captain" with a capital falls through to
    // "Player".
    if (r == QLatin1String("captain")) return QStringLiteral("Captain");
    if (r == QLatin1String("vice_captain")) return QStringLiteral("Vice Captain");
    if (r == QLatin1String("starter")) return QStringLiteral("Starter");
    if (r == QLatin1String("reserve")) return QStringLiteral("Reserve");
    return QStringLiteral("Player");
}

QString teamPlayerInitials(const QString& displayName) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Trimming first keeps a leading blank from producing an empty first part. An empty name still
    // splits into one empty part, which the next check catches. "Ana Maria Silva" gives "AS" and
    // "Ana" gives "A".
    const QStringList parts = displayName.trimmed().split(blanks);
    if (parts.isEmpty() || parts.first().isEmpty()) return QStringLiteral("?");
    QString out = parts.first().left(1);
    if (parts.size() > 1) out += parts.last().left(1);
    return out.toUpper();
}

QString teamJoinedLabel(const std::optional<DateTime>& joinedAt, const Clock& clock) {
    if (!joinedAt) return QStringLiteral("—");
    const int64_t d = detailsDayNumber(clock.now().toLocal()) - detailsDayNumber(*joinedAt);
    QString label;
    // The limits rise, and each keeps its whole-number division at 1 or more: 7 days give 1 week,
    // 29 give 4 weeks, 30 give 1 month, 364 give 12 months and 365 give 1 year.
    if (d == 0) label = QStringLiteral("Today");
    else if (d == 1) label = QStringLiteral("Yesterday");
    else if (d < 7) label = QStringLiteral("%1 days ago").arg(d);
    else if (d < 30) label = detailsAgo(d / 7, "week");
    else if (d < 365) label = detailsAgo(d / 30, "month");
    else label = detailsAgo(d / 365, "year");
    return label.toUpper();
}

std::vector<TeamPlayerModel> sortTeamPlayers(std::vector<TeamPlayerModel> rows, const QString& key, bool ascending) {
    return detailsSorted(std::move(rows), ascending, [&key](const TeamPlayerModel& a, const TeamPlayerModel& b) {
        // Must come before the key tests, because name and position read through the player.
        if (!a.player || !b.player) return 0;
        if (key == QLatin1String("name")) return detailsCompareText(a.player->displayName().toLower(), b.player->displayName().toLower());
        if (key == QLatin1String("position"))
            return detailsCompareText(a.player->position.value_or(QString()).toLower(), b.player->position.value_or(QString()).toLower());
        // Compares the labels as shown, so the order is alphabetical, not by rank: Captain,
        // Player, Reserve, Starter, Vice Captain. Unknown roles sort among the players.
        if (key == QLatin1String("role")) return detailsCompareText(teamRoleLabel(a.role), teamRoleLabel(b.role));
        if (key == QLatin1String("joined")) return detailsCompareDates(a.joined_at, b.joined_at, true);
        return 0;
    });
}

bool teamSessionIsMatch(const SessionModel& session) { return session.activity && *session.activity == QLatin1String("match"); }

QString teamSessionTitle(const SessionModel& session) {
    const QString name = detailsTrimmed(session.name);
    return name.isEmpty() ? QStringLiteral("Untitled Session") : name;
}

QString teamSessionDateText(const std::optional<DateTime>& date, const Clock& clock) {
    if (!date) return QStringLiteral("—");
    const DateTime day = date->toLocal();
    // Both sides are in local time before their days are counted. Past days are negative, so
    // yesterday is -1.
    const int64_t n = detailsDayNumber(day) - detailsDayNumber(clock.now().toLocal());
    if (n == 0) return QStringLiteral("TODAY");
    if (n == -1) return QStringLiteral("YESTERDAY");
    // Six days either way is the widest span in which a weekday can't be today's own; at seven the
    // name would repeat. Tomorrow also shows as its weekday.
    if (n >= -6 && n <= 6) return formatDatePattern(day, u"EEEE").toUpper();
    return formatDate(day, DateForm::shortForm).toUpper();
}

QString teamSessionDurationText(const SessionModel& session) {
    // Unset, zero and negative minutes all fall through to the start and end times, so the
    // optional holds a value when it is read here.
    if (session.expected_duration_minutes.value_or(0) > 0) return QStringLiteral("%1m").arg(*session.expected_duration_minutes);
    if (!session.start_time || !session.end_time) return QStringLiteral("—");
    const int64_t minutes = roundedMinutes(session.end_time->difference(*session.start_time));
    // A count of zero or less shows the dash instead of "0m".
    return minutes > 0 ? QStringLiteral("%1m").arg(minutes) : QStringLiteral("—");
}

std::vector<SessionModel> sortTeamSessions(std::vector<SessionModel> rows, const QString& key, bool ascending) {
    return detailsSorted(std::move(rows), ascending, [&key](const SessionModel& a, const SessionModel& b) {
        // Compares the stored name, not the displayed title, so a session without a name sorts as
        // empty text, ahead of named ones when ascending.
        if (key == QLatin1String("name")) return detailsCompareText(a.name.value_or(QString()).toLower(), b.name.value_or(QString()).toLower());
        if (key == QLatin1String("type")) {
            const bool x = teamSessionIsMatch(a), y = teamSessionIsMatch(b);
            return x == y ? 0 : x ? -1 : 1;
        }
        // Ascending puts the earliest date first, the opposite of the "joined" key for players.
        if (key == QLatin1String("date")) return detailsCompareDates(a.date, b.date, false);
        return 0;
    });
}

} // namespace kv
