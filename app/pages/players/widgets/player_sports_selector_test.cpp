// The selection rules as a table, and the selector against the local backend's sports.
#include "app/pages/players/widgets/player_sports_selector.h"

#include "app/pages/players/players_test_support.h"

#include "app/components/kv_label.h"
#include "app/design_system/kv_icon.h"

#include <QTest>
#include <QVBoxLayout>

namespace kv {
namespace {

PlayerSportModel entry(const char* value, bool primary, const char* id = nullptr) {
    PlayerSportModel s;
    s.sport_value = QString::fromLatin1(value);
    s.is_primary = primary;
    // Without an id argument the entry looks like one that was never stored.
    if (id) s.id = QString::fromLatin1(id);
    return s;
}

// "rugby*" is primary, "soccer" is not.
SportSelection sel(std::initializer_list<const char*> entries) {
    SportSelection out;
    for (const char* e : entries) {
        QString v = QString::fromLatin1(e);
        const bool primary = v.endsWith(QLatin1Char('*'));
        // Drops the star, which only marks the flag and is not part of the value.
        if (primary) v.chop(1);
        out.push_back(entry(v.toLatin1().constData(), primary));
    }
    return out;
}

// Writes a selection in the notation that sel reads, so cases can compare plain strings. An empty
// selection gives an empty string.
QString text(const SportSelection& s) {
    QStringList out;
    for (const PlayerSportModel& e : s) out << e.sport_value + (e.is_primary ? QStringLiteral("*") : QString());
    return out.join(QLatin1Char(' '));
}

SportOptionModel option(const char* value) { return {QString::fromLatin1(value), QString::fromLatin1(value)}; }

// Runs the three rules over one table of cases. Each case names its rule, the selection it starts
// from, the value acted on and the selection expected, written as text.
TEST(PlayerSportsRules, ToggleNormaliseAndPrimaryChange) {
    struct Case {
        const char* rule;
        SportSelection given;
        const char* value;
        const char* expected; // "same" when the rule reports no change
    };
    // The toggle cases cover the first sport, a further one, and removal of the primary, of the
    // last sport and of another. Two start from selections that break the rule: removing from
    // three primaries leaves one, while adding to a selection without a primary leaves it without.
    const Case cases[] = {
        {"toggle", sel({}), "rugby", "rugby*"},
        {"toggle", sel({"rugby*"}), "soccer", "rugby* soccer"},
        {"toggle", sel({"rugby*", "soccer", "hockey"}), "rugby", "soccer* hockey"},
        {"toggle", sel({"rugby*"}), "rugby", ""},
        {"toggle", sel({"rugby*", "soccer", "hockey"}), "soccer", "rugby* hockey"},
        {"toggle", sel({"rugby*", "soccer*", "hockey*"}), "rugby", "soccer* hockey"},
        {"toggle", sel({"rugby", "soccer"}), "hockey", "rugby soccer hockey"},
        {"toggle", sel({"netball*", "rugby"}), "rugby", "netball*"},
        {"normalize", sel({}), "", "same"},
        {"normalize", sel({"rugby", "soccer*"}), "", "same"},
        {"normalize", sel({"rugby", "soccer"}), "", "rugby* soccer"},
        {"normalize", sel({"rugby", "soccer*", "hockey*"}), "", "rugby soccer* hockey"},
        {"primary", sel({"rugby*", "soccer"}), "soccer", "rugby soccer*"},
        {"primary", sel({"rugby*", "soccer"}), "rugby", "same"},
        {"primary", sel({"rugby*", "soccer"}), "hockey", "same"},
        {"primary", sel({"rugby*", "soccer*", "hockey"}), "hockey", "rugby soccer hockey*"},
    };
    for (const Case& k : cases) {
        // Stays empty when a rule reports no change, which the comparison below writes as "same".
        // A toggle returns a selection in every case, so its "" means that the last sport was
        // removed, not that nothing happened.
        std::optional<SportSelection> out;
        const QString rule = QString::fromLatin1(k.rule);
        if (rule == QLatin1String("toggle")) out = applySportToggle(k.given, option(k.value), std::nullopt);
        else if (rule == QLatin1String("normalize")) out = normalizePrimary(k.given);
        else out = applyPrimaryChange(k.given, QString::fromLatin1(k.value));
        // The rule, the given selection and the value are printed on failure, since all cases
        // share this one line.
        EXPECT_EQ(out ? text(*out) : QStringLiteral("same"), QString::fromLatin1(k.expected)) << k.rule << " " << text(k.given).toStdString() << " " << k.value;
    }
}

TEST(PlayerSportsRules, AnAddedSportCarriesThePlayerAndAReAddDropsTheStoredId) {
    // Both entries have ids, so the one that is left alone can be told from the one that is
    // rebuilt.
    SportSelection stored = {entry("rugby", true, "s1"), entry("soccer", false, "s2")};
    stored[1].created_at = DateTime::utc(2026, 1, 2, 3, 4);
    // The first toggle removes soccer and the second appends it again as a new entry. It lands in
    // second place because only rugby is left before it.
    SportSelection out = applySportToggle(stored, option("soccer"), QStringLiteral("p1"));
    out = applySportToggle(out, option("soccer"), QStringLiteral("p1"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, QStringLiteral("s1"));
    EXPECT_FALSE(out[1].id);
    // The creation time is lost together with the id.
    EXPECT_FALSE(out[1].created_at);
    EXPECT_EQ(out[1].player_id, QStringLiteral("p1"));
    // Rugby was still there and primary when soccer came back, so soccer is not flagged.
    EXPECT_FALSE(out[1].is_primary);
    // The given list is left alone.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].id, QStringLiteral("s2"));
}

TEST(PlayerSportsRules, GlyphsByValueIgnoringCase) {
    EXPECT_EQ(sportGlyph(QStringLiteral("Football")), sportGlyph(QStringLiteral("soccer")));
    EXPECT_EQ(sportGlyph(QStringLiteral("NETBALL")), MaterialIcons::sportsVolleyball);
    EXPECT_EQ(sportGlyph(QStringLiteral("american football")), sportGlyph(QStringLiteral("american_football")));
    // Neither value is listed, so both get the generic glyph. The next check makes sure that this
    // is not the glyph of a listed sport.
    EXPECT_EQ(sportGlyph(QStringLiteral("curling")), sportGlyph(QStringLiteral("polo")));
    EXPECT_NE(sportGlyph(QStringLiteral("curling")), sportGlyph(QStringLiteral("rugby")));
}

class PlayerSportsSelectorTest : public test::PlayerScreensTest {
protected:
    // A host that keeps the selection the way a form does, counting the changes.
    PlayerSportsSelector* host(SportSelection initial = {}, std::optional<QString> error = std::nullopt) {
        // The handler reads the selector member when it is called, not when it is made, so it sees
        // the pointer assigned here. A test that builds a selector without host has to set that
        // member itself.
        selector = new PlayerSportsSelector(*c, {.selectedSports = initial,
                                                 .onChanged = [this](const SportSelection& s) {
                                                     ++changes;
                                                     // Answers as a form does. Without this call the
                                                     // selector would go on showing the old selection.
                                                     selector->setSelectedSports(s);
                                                 },
                                                 .errorText = error,
                                                 .playerId = QStringLiteral("p9")});
        return selector;
    }
    // The selector at a form's width in the test window.
    PlayerSportsSelector* show(PlayerSportsSelector* s) {
        auto* holder = new QWidget;
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(24, 24, 24, 24);
        s->setMaximumWidth(520);
        v->addWidget(s);
        // The stretch takes the spare height, so the selector is not pulled apart.
        v->addStretch(1);
        open(holder);
        return s;
    }
    PlayerSportsSelector* selector = nullptr;
    int changes = 0;
};

TEST_F(PlayerSportsSelectorTest, RowsInTitleOrderTickStarAndKeys) {
    // A fourth option, which has to come first in title order.
    insertRow("sports_enum", {{"value", "athletics"}, {"title", "athletics"}});
    PlayerSportsSelector* s = host();
    // Asked before the selector is in a window, which works because isLoading does not depend on
    // the window being shown.
    EXPECT_TRUE(s->isLoading());
    show(s);
    // The options arrive asynchronously, so the test waits for all four rows before it touches
    // one.
    ASSERT_TRUE(test::waitUntil([&] { return s->optionValues().size() == 4; }));
    EXPECT_EQ(s->optionValues(), (QStringList{"athletics", "hockey", "rugby", "soccer"}));
    EXPECT_FALSE(s->isLoading());

    QTest::mouseClick(s->row(QStringLiteral("rugby")), Qt::LeftButton);
    QTest::mouseClick(s->row(QStringLiteral("soccer")), Qt::LeftButton);
    // Rugby was ticked into an empty selection and became primary; soccer followed as a plain
    // entry.
    EXPECT_EQ(text(s->selectedSports()), "rugby* soccer");
    // The player id comes from the options the host passed in.
    EXPECT_EQ(s->selectedSports()[1].player_id, QStringLiteral("p9"));
    EXPECT_FALSE(s->row(QStringLiteral("hockey"))->star()->isVisible());
    test::settle(2);

    // The primary's star changes nothing; the other's makes it primary without toggling.
    QTest::mouseClick(s->row(QStringLiteral("rugby"))->star(), Qt::LeftButton);
    // Still the two ticks from above: a click on the primary's star does not reach the host.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(s->row(QStringLiteral("rugby"))->star()->accessibleName(), "Primary sport");
    QTest::mouseClick(s->row(QStringLiteral("soccer"))->star(), Qt::LeftButton);
    EXPECT_EQ(text(s->selectedSports()), "rugby soccer*");
    EXPECT_EQ(s->row(QStringLiteral("rugby"))->star()->accessibleName(), "Set as primary");
    bothSizes(QStringLiteral("player_sports_selector"));

    // Arrows move, Space ticks, P stars.
    s->row(QStringLiteral("athletics"))->setFocus();
    // The key goes to the focused row, which hands it on to the selector. Athletics is row 0, so
    // Down leads to hockey, row 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), s->row(QStringLiteral("hockey")));
    // Hockey has to be ticked before P can make it primary, so the order of these two keys
    // matters.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P);
    EXPECT_EQ(text(s->selectedSports()), "rugby soccer hockey*");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Athletics stands last although its row is the first: the selection keeps the order of
    // ticking, not that of the rows.
    EXPECT_EQ(text(s->selectedSports()), "rugby soccer hockey* athletics");
}

TEST_F(PlayerSportsSelectorTest, TheHostsMessageAndAnUnknownStoredSport) {
    // Cricket is selected but is not among the options, so it gets no row; only three rows are
    // awaited below.
    SportSelection stored = sel({"cricket*", "rugby"});
    PlayerSportsSelector* s = show(host(stored, QStringLiteral("Select at least one sport")));
    ASSERT_TRUE(test::waitUntil([&] { return s->optionValues().size() == 3; }));
    auto* error = s->findChild<KvLabel*>(QStringLiteral("sportsError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Select at least one sport");
    EXPECT_TRUE(s->row(QStringLiteral("rugby"))->isSelected());
    QTest::mouseClick(s->row(QStringLiteral("soccer")), Qt::LeftButton);
    // Cricket survives the change and stays primary, although the user cannot see it in the list.
    EXPECT_EQ(text(s->selectedSports()), "cricket* rugby soccer");
    s->setErrorText(std::nullopt);
    EXPECT_FALSE(error->isVisible());
}

TEST_F(PlayerSportsSelectorTest, AFailedLoadSaysSoAndOffersNoRow) {
    // Stopped before the selector is built, so its request for the options cannot succeed.
    server->stop();
    PlayerSportsSelector* s = show(host());
    // Waits up to 15 seconds, because a failing request may take longer to report than an answer.
    ASSERT_TRUE(test::waitUntil([&] { return !s->statusText().isEmpty(); }, 15000));
    // Only the fixed beginning is checked; the rest is the error's own text.
    EXPECT_TRUE(s->statusText().startsWith(QStringLiteral("Error loading sports: "))) << s->statusText().toStdString();
    EXPECT_TRUE(s->optionValues().isEmpty());
}

TEST_F(PlayerSportsSelectorTest, NoSportsConfigured) {
    // Removes the options one by one until the list is empty. An empty list is a successful load,
    // so the selector shows its own message and not the error one.
    for (const char* v : {"rugby", "soccer", "hockey"})
        seed("mutation($v: String!) { delete_sports_enum(where: {value: {_eq: $v}}) { affected_rows } }", {{"v", v}});
    PlayerSportsSelector* s = show(host());
    ASSERT_TRUE(test::waitUntil([&] { return !s->statusText().isEmpty(); }));
    EXPECT_EQ(s->statusText(), "No sports configured");
}

} // namespace
} // namespace kv
