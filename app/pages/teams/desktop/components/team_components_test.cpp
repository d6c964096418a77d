// The team list's rules (codes, sport chips, filter and search, sort keys, counters, empty
// texts, the sort chip's cycle) and the small team components.
#include "app/components/components_test_window.h"
#include "app/pages/teams/desktop/components/macos_teams_counters_row.h"
#include "app/pages/teams/desktop/components/macos_teams_sport_filter.h"
#include "app/pages/teams/desktop/components/team_code.h"
#include "app/pages/teams/desktop/components/team_screen_components.h"
#include "app/pages/teams/desktop/macos_teams_page.h"
#include "app/pages/teams/create_team_form.h"
#include "app/models/sport_option_model.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// A null pointer gives no value, while "" gives a present but empty string, so a case can ask for
// either.
std::optional<QString> text(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// The id repeats the name, so two teams built with one name also share an id. A missing name gives
// the id "unnamed" and leaves the name unset. createdDay is a day in March 2026; without it the
// team has no creation time.
TeamModel teamOf(const char* name, const char* sport = nullptr, std::optional<int64_t> players = std::nullopt,
                 std::optional<int64_t> sessions = std::nullopt, std::optional<int> createdDay = std::nullopt) {
    TeamModel t;
    t.id = QString::fromUtf8(name ? name : "unnamed");
    t.name = text(name);
    t.sport = text(sport);
    t.playerCount = players;
    t.sessionCount = sessions;
    if (createdDay) t.createdAt = DateTime::utc(2026, 3, *createdDay);
    return t;
}

// A team without a name shows as "?", which keeps the list as long as its input.
QStringList names(const std::vector<TeamModel>& teams) {
    QStringList out;
    for (const TeamModel& t : teams) out << t.name.value_or(QStringLiteral("?"));
    return out;
}

TEST(TeamListRules, TeamCodes) {
    // "Under 16 Girls" gives U1G because a word may start with a digit, while "First-Team/B" and
    // "a_b c-d" mix separators. "  " is empty after the trim; "--" is not, and only runs out of
    // words at the split.
    const struct {
        const char* name;
        const char* code;
    } cases[] = {{"Under 16 Girls", "U1G"}, {"Eagles", "EAG"}, {"Al", "AL"},        {"  ", "—"},        {"--", "—"},
                 {"First-Team/B", "FTB"},  {" rfc seniors ", "RS"}, {"a_b c-d", "ABC"}, {nullptr, "—"}};
    for (const auto& c : cases) EXPECT_EQ(teamCode(text(c.name)), QString::fromUtf8(c.code)) << (c.name ? c.name : "(none)");
}

TEST(TeamListRules, SportChipsAreTrimmedButTheFilterComparesTheSportAsStored) {
    // B's sport ends in a blank. The chips fold it into "Rugby", yet the filter "rugby" is
    // compared with "rugby " and leaves B out. The search text keeps its blank too, so "by " finds
    // B and not A.
    const std::vector<TeamModel> teams{teamOf("A", "Rugby"), teamOf("B", "rugby "), teamOf("C", "Soccer"), teamOf("D"), teamOf("E", "  ")};
    EXPECT_EQ(distinctTeamSports(teams), (QStringList{"Rugby", "Soccer"}));
    const struct {
        const char* filter;
        const char* search;
        QStringList shown;
    } cases[] = {{"all", "", {"A", "B", "C", "D", "E"}}, {"rugby", "", {"A"}}, {"soccer", "", {"C"}}, {"SOCCER", "", {"C"}},
                 {"all", "c", {"C"}},                    {"all", "rug", {"A", "B"}}, {"all", "by ", {"B"}}, {"rugby", "zzz", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(names(filterTeams(teams, QString::fromUtf8(c.filter), QString::fromUtf8(c.search))), c.shown) << c.filter << "/" << c.search;
}

TEST(TeamListRules, SearchLooksInNameSportLevelAgeGroupAndLocation) {
    TeamModel name = teamOf("U16 Boys"), level = teamOf("L"), age = teamOf("G"), where = teamOf("W"), none = teamOf("N", "rugby");
    level.level = QStringLiteral("Club u16");
    age.age_group = QStringLiteral("U16");
    where.location = QStringLiteral("U16 field");
    // The description is not searched, so N, whose only "u16" stands there, must stay out of the
    // result.
    none.description = QStringLiteral("u16");
    EXPECT_EQ(names(filterTeams({name, level, age, where, none}, QStringLiteral("all"), QStringLiteral("u16"))),
              (QStringList{"U16 Boys", "L", "G", "W"}));
}

TEST(TeamListRules, SortKeys) {
    // Each team lacks something on purpose. Alpha has no player count and no date, so it comes
    // last by players and by newest. gamma has no session count and comes last by sessions; its
    // missing sport counts as empty text and comes first by sport. The key "other" must leave the
    // input order alone.
    const std::vector<TeamModel> teams{teamOf("beta", "Soccer", 3, 1, 2), teamOf("Alpha", "rugby", std::nullopt, 5),
                                       teamOf("gamma", nullptr, 7, std::nullopt, 9)};
    const struct {
        const char* key;
        QStringList order;
    } cases[] = {{"name", {"Alpha", "beta", "gamma"}},    {"players", {"gamma", "beta", "Alpha"}},
                 {"sessions", {"Alpha", "beta", "gamma"}}, {"newest", {"gamma", "beta", "Alpha"}},
                 {"sport", {"gamma", "Alpha", "beta"}},   {"other", {"beta", "Alpha", "gamma"}}};
    for (const auto& c : cases) EXPECT_EQ(names(sortTeams(teams, QString::fromUtf8(c.key))), c.order) << c.key;
}

TEST(TeamListRules, CountersSortChipAndEmptyTexts) {
    // A team without a player count adds nothing to the total.
    EXPECT_EQ(teamsPlayerTotal({teamOf("a", nullptr, 1), teamOf("b")}), 1);
    const struct {
        int64_t total;
        const char* line;
    } lines[] = {{0, "ACROSS 0 PLAYERS"}, {1, "ACROSS 1 PLAYER"}, {2, "ACROSS 2 PLAYERS"}, {31, "ACROSS 31 PLAYERS"}};
    for (const auto& l : lines) EXPECT_EQ(teamsPlayerLine(l.total), QString::fromUtf8(l.line));

    QString key = QStringLiteral("name");
    QStringList labels;
    // Five keys make the full cycle, so the sixth label has to be NAME again.
    for (int i = 0; i < 6; ++i) {
        labels << teamSortLabel(key);
        key = nextTeamSortKey(key);
    }
    EXPECT_EQ(labels, (QStringList{"NAME", "PLAYERS", "SESSIONS", "NEWEST", "SPORT", "NAME"}));
    // An unknown key is labelled NAME, but its next key is "name" itself and not the one after it.
    EXPECT_EQ(nextTeamSortKey(QStringLiteral("odd")), "name");
    EXPECT_EQ(teamSortLabel(QStringLiteral("odd")), "NAME");

    EXPECT_EQ(teamListEmptyTexts(QStringLiteral("Rugby")),
              std::make_pair(QStringLiteral("NO RUGBY TEAMS"), QStringLiteral("Create a rugby team to populate this view.")));
    EXPECT_EQ(teamListEmptyTexts(QStringLiteral("all")),
              std::make_pair(QStringLiteral("NO TEAMS"), QStringLiteral("Teams group players and let you track session load by squad.")));
}

TEST(TeamListRules, CreateFormChoices) {
    // The stored values differ in case, "Rugby" and "soccer", while the items come out in lower
    // case. A current sport outside the options, "Hockey", is appended; "SOCCER" matches an option
    // without regard to case and is not added twice.
    const std::vector<SportOptionModel> options{{QStringLiteral("Rugby"), QStringLiteral("Rugby Union")}, {QStringLiteral("soccer"), QStringLiteral("Soccer")}};
    EXPECT_EQ(CreateTeamForm::sportItems(options, std::nullopt), (QStringList{"rugby", "soccer"}));
    EXPECT_EQ(CreateTeamForm::sportItems(options, QStringLiteral("Hockey")), (QStringList{"rugby", "soccer", "hockey"}));
    EXPECT_EQ(CreateTeamForm::sportItems(options, QStringLiteral("SOCCER")), (QStringList{"rugby", "soccer"}));
    EXPECT_EQ(CreateTeamForm::sportLabel(options, QStringLiteral("rugby")), "Rugby Union");
    // A sport with no option falls back to its own key with a capital first letter.
    EXPECT_EQ(CreateTeamForm::sportLabel(options, QStringLiteral("netball")), "Netball");
    EXPECT_EQ(CreateTeamForm::levelChoices(), (QStringList{"Club", "School", "Provincial", "Regional", "National"}));
    for (const char* blank : {"", " ", "   "}) EXPECT_EQ(CreateTeamForm::nameError(QString::fromUtf8(blank)), "Name is required.");
    EXPECT_EQ(CreateTeamForm::nameError(QStringLiteral(" U14 ")), std::nullopt);
}

TEST(TeamComponents, PlayerRowBarAndTheSmallComponents) {
    // The weights are thousandths, cut to 0 … 1000: 1.7 stops at 1000 and -0.2 at 0. Between the
    // ends they are rounded: 0.4996 gives 499.6 and so 500, 0.0004 gives 0.4 and so 0, and 0.0005
    // is the half that goes up to 1.
    const struct {
        double fraction;
        int weight;
    } bars[] = {{1.0, 1000}, {1.7, 1000}, {0.4996, 500}, {0.0, 0}, {-0.2, 0}, {0.0004, 0}, {0.0005, 1}};
    for (const auto& b : bars) EXPECT_EQ(teamPlayerAccentWeight(b.fraction), b.weight) << b.fraction;

    test::Window w(520, 420);
    w.add(new TeamSectionHeader(QStringLiteral("Required")));
    w.add(teamPlayerRow(1, QStringLiteral("Lucas Turner"), QStringLiteral("7.4 km"), 1.0, QStringLiteral("3 sessions")));
    w.add(teamPlayerRow(2, QStringLiteral("Ann Archer"), QStringLiteral("3.0 km"), 0.4, QStringLiteral("1 session")));
    auto* crumb = w.add(new TeamsDashboardCrumb);
    auto* button = w.add(teamPrimaryButton(QStringLiteral("RETRY"), KvIcon::material(MaterialIcons::refresh)));
    auto* chip = w.add(teamsSortChip(QStringLiteral("SESSIONS")));
    auto* label = new QWidget;
    auto* bar = w.add(new KeyboardPinnedBar(label, QMargins(16, 12, 16, 12)));
    w.finish();
    EXPECT_GT(crumb->width(), 0);
    EXPECT_GT(button->width(), 0);
    EXPECT_GT(chip->width(), 0);
    // No on-screen keyboard: the bar's child sits inside its padding.
    EXPECT_EQ(label->geometry().left(), 16);
    // 12 of top padding plus the one pixel that the bar keeps free for its top line.
    EXPECT_EQ(label->geometry().top(), 13);
    (void)bar;
    w.snapshotBothThemes(w.get(), QStringLiteral("team_components"));
}

} // namespace
} // namespace kv
