/*
 * Sorts a list of sessions in an order chosen by name. Both date orders go through byDate and both
 * text orders through one lambda that is given the field to read. The sorts are stable, so ties
 * keep their incoming order, and an unknown name falls through every branch and leaves the list as
 * it was.
 */
#include "app/utils/session_list_ordering.h"

#include "app/models/session_model.h"

#include <algorithm>

namespace kv {

namespace {

// The date order of two sessions; undated ones after every dated one in both directions.
bool byDate(const SessionModel& a, const SessionModel& b, bool newestFirst) {
    // Two undated sessions answer false both ways and so count as equal, as std::stable_sort
    // requires.
    if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
    // Newest first swaps the operands instead of negating the result, because a negation would
    // make equal dates precede each other.
    return newestFirst ? b.date->isBefore(*a.date) : a.date->isBefore(*b.date);
}

} // namespace

std::vector<SessionModel> sortSessions(std::vector<SessionModel> sessions, const QString& sortOrder) {
    std::vector<SessionModel> out = std::move(sessions); // sorted in place
    auto byText = [&out](std::optional<QString> SessionModel::*field) {
        std::stable_sort(out.begin(), out.end(), [field](const SessionModel& a, const SessionModel& b) {
            return (a.*field).value_or(QString()) < (b.*field).value_or(QString());
        });
    };
    if (sortOrder == QLatin1String("date_desc"))
        std::stable_sort(out.begin(), out.end(), [](const SessionModel& a, const SessionModel& b) { return byDate(a, b, true); });
    else if (sortOrder == QLatin1String("date_asc"))
        std::stable_sort(out.begin(), out.end(), [](const SessionModel& a, const SessionModel& b) { return byDate(a, b, false); });
    else if (sortOrder == QLatin1String("name"))
        byText(&SessionModel::name);
    else if (sortOrder == QLatin1String("sport"))
        byText(&SessionModel::sport);
    return out;
}

} // namespace kv
