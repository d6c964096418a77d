/*
 * Turns a session's plain values into the short texts and icons a row paints. Sport names and
 * icons both go through homeSportOf, so a spelling accepted there changes the two together. The
 * functions hold no state; the units to use come in from the caller.
 */
#include "app/pages/home/session_row_format.h"

#include "app/providers/display_preferences.h"
#include "app/providers/dashboard/coach_dashboard_provider.h"
#include "app/utils/date_text.h"

#include <cmath>

namespace kv {

QString playerCountLabel(long long count) {
    return count == 1 ? QStringLiteral("1 player") : QString::number(count) + QStringLiteral(" players");
}

namespace {
enum class HomeSport { rugby, soccer, hockey, netball, cricket, general };
// The match ignores case but is otherwise exact: "FOOTBALL" is soccer, while "rugby league" falls
// to general, as does a missing sport.
HomeSport homeSportOf(const std::optional<QString>& sport) {
    const QString s = sport.value_or(QString()).toLower();
    if (s == QLatin1String("rugby")) return HomeSport::rugby;
    if (s == QLatin1String("soccer") || s == QLatin1String("football")) return HomeSport::soccer;
    if (s == QLatin1String("hockey")) return HomeSport::hockey;
    if (s == QLatin1String("netball")) return HomeSport::netball;
    if (s == QLatin1String("cricket")) return HomeSport::cricket;
    return HomeSport::general;
}
} // namespace

QString sportName(const std::optional<QString>& sport) {
    switch (homeSportOf(sport)) {
    case HomeSport::rugby: return QStringLiteral("Rugby");
    case HomeSport::soccer: return QStringLiteral("Soccer");
    case HomeSport::hockey: return QStringLiteral("Hockey");
    case HomeSport::netball: return QStringLiteral("Netball");
    case HomeSport::cricket: return QStringLiteral("Cricket");
    case HomeSport::general: break;
    }
    return QStringLiteral("General");
}

KvIcon sportIcon(const std::optional<QString>& sport) {
    switch (homeSportOf(sport)) {
    case HomeSport::rugby: return KvIcon::material(MaterialIcons::sportsRugby);
    case HomeSport::soccer: return KvIcon::material(MaterialIcons::sportsSoccer);
    case HomeSport::hockey: return KvIcon::material(MaterialIcons::sportsHockey);
    case HomeSport::netball: return KvIcon::material(MaterialIcons::sportsBasketball);
    case HomeSport::cricket: return KvIcon::material(MaterialIcons::sportsCricket);
    case HomeSport::general: break;
    }
    return KvIcon::material(MaterialIcons::fitnessCenter);
}

QString weekdayName(const DateTime& date, bool short_) {
    static const char* const days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // A weekday() of 1 gives (1 + 6) % 7 = 0, Monday, and 7 gives 6, Sunday. The date is turned to
    // local time first, since a session near midnight can fall on another day there.
    const QString name = QString::fromLatin1(days[(date.toLocal().weekday() + 6) % 7]);
    return short_ ? name.left(3).toUpper() : name;
}

QString sessionDayTimeLabel(const DateTime& date) {
    return weekdayName(date, true) + QLatin1Char(' ') + formatTime(date);
}

QStringList sessionStats(const CalendarSession& s, DistanceUnit distance, SpeedUnit speed, bool withTemplate) {
    QStringList out;
    if (s.isCompleted()) {
        // The distance and the top speed are over the synced players' rows: say how many when
        // not every player synced.
        if (s.dataCount < s.playerCount) out << QString::number(s.dataCount) + QStringLiteral(" synced");
        if (s.totalDistanceM) out << formatDistanceWithUnit(distance, *s.totalDistanceM);
        if (s.maxSpeedMs) {
            const double v = *s.maxSpeedMs;
            // NaN compares false with every number, so it needs its own test beside the limit. A
            // speed of exactly 12.5 is still formatted; 12.6 gives the dash, which keeps the entry
            // in its place.
            out << (std::isnan(v) || v > 12.5 ? QStringLiteral("—") : formatSpeedWithUnit(speed, v));
        }
        // A completed session stops here, so neither the estimate nor the template name appears
        // beside measured values.
        return out;
    }
    if (s.expectedDurationMinutes) out << QStringLiteral("Est. %1 min").arg(*s.expectedDurationMinutes);
    if (withTemplate && s.templateName) out << *s.templateName;
    return out;
}

} // namespace kv
