#pragma once
// Fixture of the team page tests: the team holders' backend (two teams of the coach, one of
// another coach, the generic team) with sports and age groups, and a themed window.

#include "app/pages/players/players_test_support.h"
#include "app/pages/sessions/desktop/session_page_navigation.h"

#include <QStringList>
#include <memory>

namespace kv::test {

// The player screens' fixture with the team pages' own: where they navigate and the team rows.
class TeamPagesTest : public PlayerScreensTest {
protected:
    SessionPageNavigation navigation() {
        SessionPageNavigation n;
        n.push = [this](const QString& l) { pushed << l; };
        n.go = [this](const QString& l) { went << l; };
        n.back = [this] { ++backs; };
        return n;
    }
    // Whether the team's row is marked deleted (or gone).
    bool teamGone(const std::string& id) {
        const Json row = adminRow("teams", id, "deleted_at");
        return row.is_null() || !row["deleted_at"].is_null();
    }
    void preferSports(std::initializer_list<const char*> sports) {
        for (const char* s : sports) insertRow("user_preferred_sports", {{"user_id", devserver::test::coachA}, {"sport_value", s}});
    }

    QStringList pushed, went;
    int backs = 0;
};

} // namespace kv::test
