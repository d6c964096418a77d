#pragma once
// Fixture of the team page tests: the team holders' backend (two teams of the coach, one of
// another coach, the generic team) with sports and age groups, and a themed window.

#include "app/design_system/recording_navigator.h"
#include "app/pages/players/players_test_support.h"

#include <QStringList>
#include <any>
#include <memory>

namespace kv::test {

// The team pages' pushes with records count among the plain ones unless kept apart.
class TeamPagesNavigator : public RecordingNavigator {
public:
    void pushWith(const QString& location, std::any extra) override {
        if (keepsExtras) RecordingNavigator::pushWith(location, std::move(extra));
        else push(location);
    }
    bool keepsExtras = false;
};

// The player screens' fixture with the team pages' own: where they navigate and the team rows.
class TeamPagesTest : public PlayerScreensTest {
protected:
    KvNavigator& navigation() { return nav; }
    // Whether the team's row is marked deleted (or gone).
    bool teamGone(const std::string& id) {
        const Json row = adminRow("teams", id, "deleted_at");
        return row.is_null() || !row["deleted_at"].is_null();
    }
    void preferSports(std::initializer_list<const char*> sports) {
        for (const char* s : sports) insertRow("user_preferred_sports", {{"user_id", devserver::test::coachA}, {"sport_value", s}});
    }

    TeamPagesNavigator nav;
    QStringList& pushed = nav.pushed;
    QStringList& went = nav.went;
    int& backs = nav.backs;
};

} // namespace kv::test
