// The sports panel and page, the notifications panel and the notification settings page, driven
// as a user would against the local backend, signed in through the user pool.
#include "app/pages/profile/components/sports_selection.h"
#include "app/pages/profile/desktop/panels/notifications_panel.h"
#include "app/pages/profile/desktop/panels/sports_panel.h"
#include "app/pages/profile/pages/notification_settings_page.h"
#include "app/pages/profile/pages/preferred_sports_page.h"
#include "app/pages/profile/profile_pages_test_support.h"

#include "app/components/kv_filter_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/components/kv_switch.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferred_sports_provider.h"

#include <QTest>

namespace kv {
namespace {

using kv::test::waitUntil;
using test::ProfilePagesTest;
using Preferred = AsyncValue<std::vector<UserPreferredSportModel>>;

// Only sport_value is filled in, so two lists made here differ in nothing but their values and the
// order of them.
Preferred preferredOf(std::initializer_list<const char*> values) {
    std::vector<UserPreferredSportModel> list;
    for (const char* v : values) {
        UserPreferredSportModel m;
        m.sport_value = QString::fromLatin1(v);
        list.push_back(m);
    }
    return Preferred::data(std::move(list));
}

TEST(SportsPanelSeeding, FollowsLoadsUntilEdited) {
    // One row of the table. followed is the expected answer: nullopt means the panel keeps its
    // selection, while an empty list is a real answer that clears it. The last case depends on
    // that difference.
    struct Case {
        const char* name;
        QStringList selected;
        bool dirty, saving;
        Preferred state;
        std::optional<QStringList> followed;
    } cases[] = {
        {"a later load fills an untouched panel", {}, false, false, preferredOf({"rugby", "soccer"}), QStringList{"rugby", "soccer"}},
        {"the same set in another order changes nothing", {"soccer", "rugby"}, false, false, preferredOf({"rugby", "soccer"}), std::nullopt},
        {"unsaved edits stay", {"hockey"}, true, false, preferredOf({"rugby"}), std::nullopt},
        {"a save in flight stays", {"hockey"}, false, true, preferredOf({"rugby"}), std::nullopt},
        {"loading brings nothing", {"hockey"}, false, false, Preferred::loading(), std::nullopt},
        {"a failure brings nothing", {"hockey"}, false, false, Preferred::errorOf(std::runtime_error("x")), std::nullopt},
        {"an emptied store empties the panel", {"hockey"}, false, false, preferredOf({}), QStringList{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags go in as saving, then dirty, while Case declares dirty first, so the order
        // here must not be copied from the table.
        SportsSelection s{c.selected, c.saving, c.dirty};
        EXPECT_EQ(s.followed(c.state), c.followed);
    }
    // Edits: a second toggle restores the set yet stays dirty; Select All with no options selects nothing.
    SportsSelection s;
    s.toggle("rugby");
    s.toggle("rugby");
    EXPECT_TRUE(s.selected.isEmpty());
    EXPECT_TRUE(s.dirty);
    // selectAll takes the options to select, so an empty list gives an empty selection and a count
    // of 0 of 0.
    s.selectAll({});
    EXPECT_EQ(s.countText(0), "0 of 0 selected");
    s.selected = {"rugby", "netball"}; // a stored value no option carries still counts
    // countText gets the number of options and counts the selection as it is, without matching one
    // against the other: two selected values against one option read "2 of 1".
    EXPECT_EQ(s.countText(1), "2 of 1 selected");
}

// Goes through load, edit, save and a refused save on one panel, so each step starts from the
// selection the step before it left.
TEST_F(ProfilePagesTest, SportsPanelEditsSavesAndKeepsARefusedSave) {
    const std::string me = signInCoach();
    seedSports(me, {"soccer"});
    auto* panel = show(new SportsPanel(container));
    // The wait covers the chips and the stored selection together. Waiting for the chips alone
    // could let the checks below run before the stored sport has reached the panel.
    ASSERT_TRUE(waitUntil([&] { return panel->bodyState() == "chips" && panel->selection().selected == QStringList{"soccer"}; }, 10000));
    EXPECT_FALSE(panel->selection().dirty); // the load arrived without dirtying the panel
    EXPECT_FALSE(panel->saveButton()->isVisible());
    SportsChooser* chooser = panel->chooser();
    ASSERT_EQ(chooser->chips().size(), 3u);
    EXPECT_EQ(chooser->chips()[0]->accessibleName(), "RUGBY");
    EXPECT_EQ(chooser->countText(), "1 of 3 selected");
    // The chips stand in the order seedSports inserts the options: rugby at 0, soccer at 1, hockey
    // at 2. Soccer is the one stored sport, so chip 1 is the selected one.
    EXPECT_TRUE(chooser->chips()[1]->isSelected());
    snapshotsBothSizes(QStringLiteral("sports_panel"));
    // Rugby joins soccer, which makes the count 2 of 3 and marks the panel as edited, and that
    // brings up SAVE.
    click(chooser->chips()[0]);
    EXPECT_EQ(chooser->countText(), "2 of 3 selected");
    EXPECT_TRUE(panel->saveButton()->isVisible());
    click(chooser->clearButton());
    EXPECT_EQ(chooser->countText(), "0 of 3 selected");
    // With nothing selected there is nothing left to clear, so the button turns inactive.
    EXPECT_FALSE(chooser->clearButton()->isActive());
    click(chooser->selectAllButton());
    EXPECT_EQ(chooser->countText(), "3 of 3 selected");
    snapshotsBothSizes(QStringLiteral("sports_panel_edited"));
    click(panel->saveButton());
    // The end of a save is seen by saving going back to false. This works only if saving is
    // already true when click returns, otherwise the wait would pass before the save had run.
    ASSERT_TRUE(waitUntil([&] { return !panel->selection().saving; }, 10000));
    EXPECT_EQ(snack(panel), "Preferred sports saved successfully");
    EXPECT_FALSE(panel->selection().dirty);
    // stored sorts its answer, so the expected list is alphabetical and not in chip order.
    EXPECT_EQ(stored(me), QStringList({"hockey", "rugby", "soccer"}));
    // Refused: the edits and SAVE stay.
    click(chooser->chips()[2]);
    // The backend stops after the edit and before the click on SAVE, so the load and the first
    // save have succeeded and only this save fails.
    server->stop();
    click(panel->saveButton());
    ASSERT_TRUE(waitUntil([&] { return !panel->selection().saving; }, 20000));
    // Only the fixed start of the message is compared, as the rest is the text of whatever error
    // the stopped server causes. The full text is printed when the check fails.
    EXPECT_TRUE(snack(panel).startsWith("Failed to save preferences: ")) << snack(panel).toStdString();
    EXPECT_TRUE(panel->selection().dirty);
    // All three were selected after the first save and the click on chip 2 took hockey out, which
    // leaves these two in the panel although the store still holds three.
    EXPECT_EQ(panel->selection().selected, QStringList({"rugby", "soccer"}));
    EXPECT_TRUE(panel->saveButton()->isVisible());
}

TEST_F(ProfilePagesTest, WithoutAUserTheSportsPageReportsTheFailedSave) {
    const std::string me = signInCoach();
    seedSports(me, {});
    auto* page = show(new PreferredSportsPage(container));
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "chips"; }, 10000));
    // The user is cleared only after the chips are there, so the page has loaded normally and the
    // missing user first matters when SAVE is clicked.
    container.notifier(userStateProvider).clear();
    click(page->chooser()->chips()[1]);
    // The edit has to show the button first, since the next step clicks it.
    ASSERT_TRUE(page->bottomSave()->isVisible());
    click(page->bottomSave());
    ASSERT_TRUE(waitUntil([&] { return !page->selection().saving; }, 10000));
    EXPECT_EQ(snack(page), "Failed to save preferences: User not authenticated");
    EXPECT_TRUE(page->selection().dirty);
    // An empty store shows that the refused save wrote nothing for the user who was signed in
    // before.
    EXPECT_TRUE(stored(me).isEmpty());
}

TEST_F(ProfilePagesTest, PreferredSportsPageSavesAndRetries) {
    const std::string me = signInCoach();
    seedSports(me, {"rugby"});
    // The page takes the stored sports after its first frame only: loaded before it opens here.
    ProviderSubscription preferred = container.listen(preferredSportsProvider, [](const Preferred&) {});
    // Waits for the stored sports to arrive, with the subscription above held so that the provider
    // stays in use until the page opens.
    ASSERT_TRUE(waitUntil([&] { return !container.read(preferredSportsProvider).isLoading(); }, 10000));
    // Counts the loading states the options pass through. Each notification adds 1 when the value
    // is loading and 0 otherwise, so a finished load does not raise it.
    int optionLoads = 0;
    ProviderSubscription options = container.listen(sportOptionStateProvider, [&](const AsyncValue<std::vector<SportOptionModel>>& v) {
        optionLoads += v.isLoading();
    });
    auto* page = show(new PreferredSportsPage(container));
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "chips"; }, 10000));
    // The page opens with rugby already stored and nothing edited, so there is nothing to save
    // yet.
    EXPECT_FALSE(page->barSave()->isVisible());
    click(page->chooser()->chips()[1]); // soccer
    EXPECT_TRUE(page->barSave()->isVisible());
    EXPECT_TRUE(page->bottomSave()->isVisible());
    snapshotsBothSizes(QStringLiteral("preferred_sports_page"));
    click(page->barSave());
    ASSERT_TRUE(waitUntil([&] { return !page->selection().saving; }, 10000));
    EXPECT_EQ(snack(page), "Preferred sports saved successfully");
    EXPECT_FALSE(page->barSave()->isVisible());
    EXPECT_EQ(stored(me), QStringList({"rugby", "soccer"}));
    // The sessions' sport pickers now offer only these.
    QStringList offered;
    for (const SportOptionModel& o : container.read(filteredSportOptionsProvider)) offered << o.value;
    // The offered list is not sorted here, so this checks the order of the options as well as
    // which ones are left.
    EXPECT_EQ(offered, QStringList({"rugby", "soccer"}));
    // Options that cannot be loaded: the failure and Retry, which loads them again.
    server->stop();
    // The options loaded before the server stopped, so they must be asked for again to reach the
    // failure.
    container.notifier(sportOptionStateProvider).reload();
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "error"; }, 20000));
    ASSERT_NE(page->retryButton(), nullptr);
    // A snack bar left from the save would otherwise be in the picture.
    SnackbarMessenger::of(page)->hideCurrent();
    snapshotsBothSizes(QStringLiteral("preferred_sports_page_error"));
    // Taken after the first failure, so that the load started by reload above is not counted as
    // the one Retry makes.
    const int before = optionLoads;
    click(page->retryButton());
    ASSERT_TRUE(waitUntil([&] { return page->bodyState() == "error"; }, 20000));
    // The server is still stopped, so the body ends in "error" with or without a new attempt. The
    // count is what proves that Retry started exactly one load.
    EXPECT_EQ(optionLoads, before + 1);
}

// The panel is built without a container, so what the switches show is held by the panel itself.
TEST_F(ProfilePagesTest, NotificationsPanelSwitchesLiveInThePanel) {
    auto* panel = show(new NotificationsPanel);
    for (KvSwitch* s : panel->switches()) EXPECT_TRUE(s->isChecked());
    click(panel->switches()[1]);
    EXPECT_FALSE(panel->switches()[1]->isChecked());
    // Space is sent to the focused switch, so the keyboard path is tested too. Switch 1 goes on,
    // off by the click and on again by the key.
    panel->switches()[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(panel->switches()[1], Qt::Key_Space);
    EXPECT_TRUE(panel->switches()[1]->isChecked());
    // Leaves one switch off, for the picture and so that the new panel below has a changed one to
    // differ from.
    click(panel->switches()[2]);
    snapshotsBothSizes(QStringLiteral("notifications_panel"));
    // Built afresh, every switch is on again.
    auto* again = new NotificationsPanel;
    // show would build the new window before it destroys the old one, so the old window is dropped
    // first.
    window.reset();
    show(again);
    for (KvSwitch* s : again->switches()) EXPECT_TRUE(s->isChecked());
}

TEST_F(ProfilePagesTest, NotificationSettingsOptOutRoundTrip) {
    const std::string me = signInCoach();
    auto* page = show(new NotificationSettingsPage(container));
    ASSERT_TRUE(waitUntil([&] { return page->loaded(); }, 5000));
    KvTileButton* row = page->row();
    EXPECT_TRUE(page->isOn());
    EXPECT_EQ(page->rowSubtitle(), "You will receive push notifications");
    EXPECT_EQ(row->accessibleName(), "Enable Notifications. You will receive push notifications");
    snapshotsBothSizes(QStringLiteral("notification_settings"));
    // Asks the backend for the stored flag directly, so the checks do not rest on what the page or
    // the providers believe.
    auto unsub = [&] {
        return seed("query($id: uuid!) { user_by_pk(id: $id) { unsub_notifications } }", {{"id", me}})["user_by_pk"]["unsub_notifications"];
    };
    // A click on the row's text flips it as the switch does; the switch follows the stored record.
    click(page->rowTitle());
    ASSERT_TRUE(waitUntil([&] { return !page->isOn(); }, 10000));
    EXPECT_EQ(page->rowSubtitle(), "All notifications are turned off");
    // The stored flag is the opposite of the switch: unsub_notifications is true when the switch
    // is off. The signed-in user's record held by the app has to change with it.
    EXPECT_EQ(unsub(), true);
    EXPECT_EQ(container.read(userStateProvider)->unsub, true);
    snapshotsBothSizes(QStringLiteral("notification_settings_off"));
    click(page->rowSwitch());
    ASSERT_TRUE(waitUntil([&] { return page->isOn(); }, 10000));
    EXPECT_EQ(unsub(), false);
    row->setFocus(Qt::TabFocusReason);
    // The third way to flip the row. Title, switch and key take it from on to off, to on and to
    // off again.
    QTest::keyClick(row, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !page->isOn(); }, 10000));
    // Signed out, the switch shows on.
    container.notifier(userStateProvider).clear();
    // The stored flag is off at this point, so a switch that shows on after the sign-out can't be
    // showing the old record.
    test::settle(2);
    EXPECT_TRUE(page->isOn());
}

} // namespace
} // namespace kv
