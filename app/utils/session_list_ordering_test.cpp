/*
 * Runs one list of five sessions through every sort order and compares the resulting names. The
 * list mixes missing names, dates and sports with differing letter case, so each order has to
 * place absent values too.
 */
#include "app/utils/session_list_ordering.h"

#include "app/models/session_model.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

SessionModel orderingSession(const char* name, std::optional<DateTime> date, const char* sport = nullptr) {
    SessionModel s;
    if (name) s.name = QString::fromLatin1(name);
    if (sport) s.sport = QString::fromLatin1(sport);
    s.date = date;
    return s;
}

TEST(SessionListOrdering, SortOrders) {
    // The two undated sessions are ties in both date orders and must keep their order here. By
    // sport the code units give empty, "Rugby", "Soccer", "hockey", "rugby", as capitals sort
    // before small letters. "size" is no known order and returns the list unchanged.
    const std::vector<SessionModel> sessions = {
        orderingSession("march3", DateTime::local(2026, 3, 3), "rugby"), orderingSession("undated", std::nullopt, "Soccer"),
        orderingSession("march1", DateTime::utc(2026, 3, 1), nullptr), orderingSession("Zed", DateTime::local(2026, 3, 2), "Rugby"),
        orderingSession(nullptr, std::nullopt, "hockey")};
    const struct {
        const char* order;
        std::vector<const char*> names; // "" for the unnamed session
    } cases[] = {
        {"date_desc", {"march3", "Zed", "march1", "undated", ""}},
        {"date_asc", {"march1", "Zed", "march3", "undated", ""}},
        {"name", {"", "Zed", "march1", "march3", "undated"}}, // capitals first, unnamed as empty
        {"sport", {"march1", "Zed", "undated", "", "march3"}},
        {"size", {"march3", "undated", "march1", "Zed", ""}},
    };
    for (const auto& c : cases) {
        std::vector<QString> got;
        for (const SessionModel& s : sortSessions(sessions, QString::fromLatin1(c.order))) got.push_back(s.name.value_or(QString()));
        std::vector<QString> want(c.names.begin(), c.names.end());
        EXPECT_EQ(got, want) << c.order;
    }
    EXPECT_TRUE(sortSessions({}, QStringLiteral("date_desc")).empty());
}

} // namespace
} // namespace kv
