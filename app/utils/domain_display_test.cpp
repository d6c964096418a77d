/*
 * Pins down the wording and key rules of the display functions with fixed inputs and expected
 * texts. Position lookups are tried first against the built-in groups, then against a table built
 * from JSON rows. Ages are computed with a fixed clock and time zone, so results do not depend on
 * the machine or the day. Roster tests build small player lists, apply a limit and compare the
 * remaining ids in order.
 */
#include "app/models/player_model.h"
#include "app/utils/domain_display.h"
#include "platform/testing/scoped_time_zone.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// The ordinal under test is read from the first name, so the number belongs there; the id only
// identifies the entry in the expected lists.
SessionPlayerModel displayRosterPlayer(const QString& id, bool generic, const QString& first) {
    SessionPlayerModel sp;
    sp.player_id = id;
    auto p = std::make_shared<PlayerModel>();
    p->is_generic = generic;
    p->is_managed = true;
    p->first_name = first;
    sp.player = p;
    return sp;
}

// Keeps the list's order, so a comparison checks both who is left and where they stand.
QStringList displayIds(const std::vector<SessionPlayerModel>& list) {
    QStringList out;
    for (const auto& sp : list) out << sp.player_id;
    return out;
}

} // namespace

TEST(DomainDisplay, FallbackPositionGroup) {
    struct Case {
        std::optional<QString> sport;
        const char* position;
        const char* group;
    };
    // Sport and position match whatever their case, and blanks around the position are dropped. An
    // unknown sport such as curling still gets a group from another sport: "center" gives "Backs"
    // there but "Centres" in basketball. Blank positions give an empty group.
    const Case cases[] = {
        {QStringLiteral("FootBall"), "  midfielder ", "Midfielders"},
        {QStringLiteral("rugby"), "number 8", "Forwards"},
        {std::nullopt, "gk", "Defence"},
        {QStringLiteral("basketball"), "center", "Centres"},
        {QStringLiteral("curling"), "center", "Backs"},
        {QStringLiteral("soccer"), "", ""},
        {QStringLiteral("soccer"), "   ", ""},
        {QStringLiteral("cricket"), "Wicket Keeper", "Keepers"},
        {QStringLiteral("hockey"), "libero", ""},
    };
    // The position is printed with a mismatch because every case fails on this same line.
    for (const auto& c : cases) EXPECT_EQ(fallbackPositionGroup(c.sport, QString::fromUtf8(c.position)), QLatin1String(c.group)) << c.position;
}

TEST(DomainDisplay, PositionGroupForPrefersTheBackendTable) {
    // Keys are trimmed and lower-cased, so the first row is stored as "rugby|wing"; a row without
    // a sport is stored under the position alone.
    const auto table = tablePositionGroupsFromRows({
        Json::parse(R"({"position":" Wing ","position_group":"Outside backs","sport":"Rugby"})"),
        Json::parse(R"({"position":"wing","position_group":"Wide"})"),
        Json::parse(R"({"position":"pivot","position_group":" ","sport":"futsal"})"),
        Json::parse(R"({"position":"","position_group":"X"})"),
    });
    EXPECT_EQ(table.at(QStringLiteral("rugby|wing")), QStringLiteral("Outside backs"));
    EXPECT_EQ(table.at(QStringLiteral("wing")), QStringLiteral("Wide"));
    // Four rows leave two entries: the row with a blank group and the row with an empty position
    // are dropped.
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(positionGroupFor(QStringLiteral("Wing"), QStringLiteral("rugby"), table), QStringLiteral("Outside backs"));
    // No "soccer|wing" entry exists, so the lookup goes on to plain "wing".
    EXPECT_EQ(positionGroupFor(QStringLiteral("wing"), QStringLiteral("soccer"), table), QStringLiteral("Wide"));
    // A blank group in the table counts as no entry, so "rugby|prop" gives way to "prop", whose
    // group is returned trimmed.
    PositionGroupTable blank{{QStringLiteral("rugby|prop"), QStringLiteral("  ")}, {QStringLiteral("prop"), QStringLiteral(" Front row ")}};
    EXPECT_EQ(positionGroupFor(QStringLiteral("prop"), QStringLiteral("rugby"), blank), QStringLiteral("Front row"));
    EXPECT_EQ(positionGroupFor(QStringLiteral("hooker"), QStringLiteral("rugby"), {}), QStringLiteral("Forwards"));
    EXPECT_EQ(positionGroupFor(QStringLiteral("  "), QStringLiteral("rugby"), table), QString());
}

TEST(DomainDisplay, AgeAndIdentityLine) {
    // Set before any local date is built, so the clock and the birth dates are read in the same
    // zone.
    test::ScopedTimeZone zone("UTC");
    FixedClock clock(DateTime::local(2026, 12, 15, 12));
    EXPECT_EQ(chronologicalAgeYears(std::nullopt, clock), std::nullopt);
    // Five days before the birthday: 2026 - 2009 = 17, less the year not yet completed, gives 16.
    EXPECT_EQ(chronologicalAgeYears(DateTime::local(2009, 12, 20), clock), 16);
    // Midnight at the start of the birthday already counts as the new age.
    clock.set(DateTime::local(2026, 12, 20, 0));
    EXPECT_EQ(chronologicalAgeYears(DateTime::local(2009, 12, 20), clock), 17);
    // The month decides before the day: 30 November has passed by 20 December, although 30 is
    // greater than 20.
    EXPECT_EQ(chronologicalAgeYears(DateTime::local(2009, 11, 30), clock), 17);
    // A birth date in the future gives no age rather than a negative one.
    EXPECT_EQ(chronologicalAgeYears(DateTime::local(2027, 1, 1), clock), std::nullopt);

    // A missing category leaves no doubled separator, and the position is trimmed.
    EXPECT_EQ(formatPlayerIdentityLine(17, std::nullopt, QStringLiteral("  Wing ")), QStringLiteral("17 yrs \u00b7 Wing"));
    EXPECT_EQ(formatPlayerIdentityLine(std::nullopt, QStringLiteral("U18"), QStringLiteral(" ")), QStringLiteral("U18"));
    EXPECT_EQ(formatPlayerIdentityLine(std::nullopt, std::nullopt, std::nullopt), QString());

    // "u18" fits the first category's code and the second one's label, so this list shows which of
    // the two is returned.
    const std::vector<PlayingCategoryModel> cats{{QStringLiteral("U18"), QStringLiteral("Under 18")}, {QStringLiteral("SNR"), QStringLiteral("u18")}};
    EXPECT_EQ(normalizePlayingCategoryCode(QStringLiteral(" u18 "), cats), QStringLiteral("U18"));
    EXPECT_EQ(normalizePlayingCategoryCode(QStringLiteral("under 18"), cats), QStringLiteral("U18"));
    EXPECT_EQ(normalizePlayingCategoryCode(QStringLiteral("Open"), cats), QStringLiteral("Open"));
    EXPECT_EQ(normalizePlayingCategoryCode(QStringLiteral("  "), cats), std::nullopt);
    EXPECT_EQ(normalizePlayingCategoryCode(std::nullopt, cats), std::nullopt);
}

TEST(DomainDisplay, ShortLabelsOrdinalsAndPods) {
    struct Label {
        const char* in;
        const char* out;
    };
    // Ten characters fit and the eleventh is cut. The initial comes from the second word, not the
    // last, and is upper-cased: "Thandiwe van der Merwe" gives "V.".
    for (const Label c : {Label{"Abcdefghij", "Abcdefghij"}, Label{"Abcdefghijk", "Abcdefghij"}, Label{" Sam  wilson ", "Sam W."},
                          Label{"  Jo  ", "Jo"}, Label{"Thandiwe van der Merwe", "Thandiwe V."}}) {
        EXPECT_EQ(shortPlayerLabel(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    EXPECT_EQ(genericPlayerOrdinal(std::nullopt), 1 << 30);
    EXPECT_EQ(genericPlayerOrdinal(QStringLiteral("Player 12 ")), 12);
    EXPECT_EQ(genericPlayerOrdinal(QStringLiteral("Player")), 1 << 30);
    // A number too large for an int is treated like a missing one.
    EXPECT_EQ(genericPlayerOrdinal(QStringLiteral("P 99999999999999")), 1 << 30);

    // Leading zeros are dropped: "007" reads as 7. The next two names fail for having four digits
    // and for a letter after the number.
    EXPECT_EQ(formatPodName(QStringLiteral("KV-12345-007")), QStringLiteral("Pod 7"));
    EXPECT_EQ(formatPodName(QStringLiteral("KV-1234-7")), std::nullopt);
    EXPECT_EQ(formatPodName(QStringLiteral("12345-7x")), std::nullopt);

    EXPECT_EQ(UserRoles::nameOf(1), QStringLiteral("Player"));
    EXPECT_EQ(UserRoles::nameOf(4), QStringLiteral("Admin"));
    EXPECT_EQ(UserRoles::nameOf(5), std::nullopt);
    EXPECT_EQ(UserRoles::nameOf(std::nullopt), std::nullopt);
}

TEST(DomainDisplay, GenericRosterLimit) {
    const std::vector<SessionPlayerModel> roster{
        displayRosterPlayer(QStringLiteral("a"), false, QStringLiteral("Ann")),
        displayRosterPlayer(QStringLiteral("g3"), true, QStringLiteral("Player 3")),
        displayRosterPlayer(QStringLiteral("g1"), true, QStringLiteral("Player 1")),
        displayRosterPlayer(QStringLiteral("b"), false, QStringLiteral("Ben")),
        displayRosterPlayer(QStringLiteral("g2"), true, QStringLiteral("Player 2")),
    };
    // Ordinals 1 and 2 fit the limit, so g3 goes although it stands first among the generic
    // players; Ann and Ben do not count towards the limit.
    EXPECT_EQ(displayIds(applyGenericRosterLimit(roster, 2)), (QStringList{"a", "g1", "b", "g2"}));
    EXPECT_EQ(displayIds(applyGenericRosterLimit(roster, 0)), (QStringList{"a", "b"}));
    // With room for all three, the list keeps its order and is not sorted by ordinal.
    EXPECT_EQ(displayIds(applyGenericRosterLimit(roster, 3)), (QStringList{"a", "g3", "g1", "b", "g2"}));
    // No limit and a negative limit both leave the roster whole, unlike 0, which removes every
    // generic player.
    EXPECT_EQ(displayIds(applyGenericRosterLimit(roster, std::nullopt)).size(), 5);
    EXPECT_EQ(displayIds(applyGenericRosterLimit(roster, -1)).size(), 5);
    // A name ending in 2 comes before 10; names without a number come last.
    const std::vector<SessionPlayerModel> mixed{
        displayRosterPlayer(QStringLiteral("x"), true, QStringLiteral("Spare")),
        displayRosterPlayer(QStringLiteral("p10"), true, QStringLiteral("Player 10")),
        displayRosterPlayer(QStringLiteral("p2"), true, QStringLiteral("Player 2")),
    };
    // "Spare" has no number and is the one dropped; the two kept stay in list order, 10 before 2.
    EXPECT_EQ(displayIds(applyGenericRosterLimit(mixed, 2)), (QStringList{"p10", "p2"}));
}
