// The template list and its filter against the local backend.
#include "app/providers/templates/template_provider.h"
#include "app/services/client_source.h"

#include "app/providers/auth_providers.h"
#include "app/services/service_support.h"
#include "app/services/service_test_support.h"
#include "app/services/template_service.h"

#include <cstdio>

namespace kv {
namespace {

using namespace devserver::test;

// A state without a value gives an empty list here, so names alone cannot tell an empty library
// from a load that is running or has failed.
QStringList templateNames(const TemplateListState& state) {
    QStringList out;
    if (const auto* list = state.valueOrNull())
        for (const auto& t : *list) out << t.name;
    return out;
}

// Each test gets its own container, with one subscription on the list and one on the filter. The
// open subscriptions keep both holders in existence between the steps of a test.
class TemplateStateTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        c = std::make_unique<ProviderContainer>();
    }
    // The reverse of SetUp: the subscriptions close before the container they came from is
    // destroyed, and the backend goes last.
    void TearDown() override {
        listSub.close();
        filterSub.close();
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Fills only the container's user state. The sign-in towards the backend is separate and
    // changes through signOut and signInAs, which lets a test have one without the other.
    void signInHolder() { c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}})); }
    // Inserts the row directly, past the notifier, so the list learns of it only at its next load.
    // The owner is free to choose, which is how templates of another coach get in.
    std::string addTemplate(const char* name, const char* sport, const char* activity, const std::string& owner,
                            bool isPublic = false, bool system = false) {
        char id[40];
        // The counter is padded to the twelve digits of the last group, so the first template of a
        // test ends in 000000000001. The id has 36 characters and fits the buffer with its
        // terminator.
        std::snprintf(id, sizeof id, "7e000000-0000-4000-8000-%012d", ++templates);
        return insertRow("session_templates", {{"id", id}, {"name", name}, {"sport", sport}, {"activity", activity},
                                               {"created_by_user_id", owner}, {"is_public", isPublic},
                                               {"is_system_template", system}});
    }
    // The usual library: own, public, system and other coaches' templates of two activities.
    void seedLibrary() {
        addTemplate("Own rugby", "rugby", "training", coachA);
        addTemplate("Own soccer match", "soccer", "match", coachA);
        addTemplate("Own rugby match", "rugby", "match", coachA);
        addTemplate("System rugby", "rugby", "training", coachB, true, true);
        addTemplate("Public soccer", "soccer", "training", coachB, true);
        // Belongs to the other coach and has no flag, so it may appear in none of the expected
        // lists.
        addTemplate("Private of B", "rugby", "training", coachB);
        addTemplate("System hidden", "rugby", "training", coachB, false, true); // not public, not own
    }
    // Can be called again after the subscriptions were closed. One that is still open is kept, so
    // a holder is not dropped and rebuilt by accident.
    void watch() {
        if (!listSub.isOpen()) listSub = c->listen(templateProvider, [](const TemplateListState&) {});
        if (!filterSub.isOpen()) filterSub = c->listen(templateFilterProvider, [](const TemplateFilter&) {});
    }
    // Waits up to 15 seconds for the load to end, in a list or in an error. A timeout fails the
    // test but does not stop it, and the state returned is then still loading. The state is
    // returned by value, so a later reload does not change what the caller compares.
    TemplateListState settled() {
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(templateProvider).isLoading(); }, 15000));
        return c->read(templateProvider);
    }
    TemplateFilterNotifier& filter() { return c->notifier(templateFilterProvider); }
    TemplateNotifier& list() { return c->notifier(templateProvider); }

    std::unique_ptr<ProviderContainer> c;
    ProviderSubscription listSub, filterSub;
    // Starts at zero for each test, because the test framework builds a new fixture object every
    // time.
    int templates = 0;
};

// One holder goes through a chain of filter changes, and after each the loading state and the
// names in their order are checked.
TEST_F(TemplateStateTest, LoadsTrainingByDefaultAndReloadsOnEveryFilterChange) {
    seedLibrary();
    signInHolder();
    watch();
    EXPECT_TRUE(c->read(templateProvider).isLoading());
    // The default filter leaves the activity unset. It is effectiveActivity that turns this into
    // training for the load.
    EXPECT_FALSE(c->read(templateFilterProvider).activity.has_value());
    // System templates first, then by name; other coaches' private ones never.
    EXPECT_EQ(templateNames(settled()), QStringList({"System rugby", "Own rugby", "Public soccer"}));

    // One filter change, the names expected after it, and a label that is printed when a check
    // fails.
    struct Step {
        const char* what;
        std::function<void(TemplateFilterNotifier&)> change;
        QStringList expected;
    };
    // The steps build on each other, so their order matters. "system only" gets there by clearing
    // the public flag while the system flag from the step before is still set. "match rugby" has
    // its activity from "match", and the reset after it drops rugby, which brings "Own soccer
    // match" back.
    const std::vector<Step> steps = {
        {"sport", [](auto& f) { f.setSport(QStringLiteral("rugby")); }, {"System rugby", "Own rugby"}},
        {"same sport again", [](auto& f) { f.setSport(QStringLiteral("rugby")); }, {"System rugby", "Own rugby"}},
        {"no sport", [](auto& f) { f.setSport(std::nullopt); }, {"System rugby", "Own rugby", "Public soccer"}},
        {"public only", [](auto& f) { f.setShowPublicOnly(true); }, {"System rugby", "Public soccer"}},
        {"public and system", [](auto& f) { f.setShowSystemOnly(true); }, {"System rugby"}},
        {"system only", [](auto& f) { f.setShowPublicOnly(false); }, {"System rugby"}},
        {"no flags", [](auto& f) { f.setShowSystemOnly(false); }, {"System rugby", "Own rugby", "Public soccer"}},
        {"unchanged flag", [](auto& f) { f.setShowSystemOnly(false); }, {"System rugby", "Own rugby", "Public soccer"}},
        {"match", [](auto& f) { f.setActivity(QStringLiteral("match")); }, {"Own rugby match", "Own soccer match"}},
        {"match rugby", [](auto& f) { f.setSport(QStringLiteral("rugby")); }, {"Own rugby match"}},
        {"reset keeps match", [](auto& f) { f.reset(); }, {"Own rugby match", "Own soccer match"}},
    };
    for (const Step& s : steps) {
        // The setter returns without waiting for the reload, so the checks right after it see the
        // state in between.
        s.change(filter());
        // Each change goes through loading, even when the value did not change.
        EXPECT_TRUE(c->read(templateProvider).isLoading()) << s.what;
        // The previous list is not carried along while loading, so names that no longer fit the
        // filter are not shown.
        EXPECT_FALSE(c->read(templateProvider).hasValue()) << s.what;
        EXPECT_EQ(templateNames(settled()), s.expected) << s.what;
    }
    // The last step was the reset: the sport and both flags are back at their defaults, and the
    // activity set by "match" is still there.
    const TemplateFilter after = c->read(templateFilterProvider);
    EXPECT_EQ(after.activity, QStringLiteral("match"));
    EXPECT_FALSE(after.sport.has_value());
    EXPECT_FALSE(after.showPublicOnly);
    EXPECT_FALSE(after.showSystemOnly);

    // copyWith replaces only what is given.
    const TemplateFilter f = kDefaultTemplateFilter.copyWith({.showSystemOnly = true, .sport = QStringLiteral("hockey")});
    EXPECT_EQ(f.sport, QStringLiteral("hockey"));
    EXPECT_TRUE(f.showSystemOnly);
    EXPECT_FALSE(f.showPublicOnly);
    // The patch gave no activity, so it is still unset and the fallback applies.
    EXPECT_EQ(f.effectiveActivity(), "training");
}

// Covers two separate failures: no user in the container, and a user there while the backend
// session is gone.
TEST_F(TemplateStateTest, WithoutUserTheListFailsAndNothingIsDuplicated) {
    // The template exists, so the error below comes from the missing user and not from an empty
    // library.
    const std::string id = addTemplate("Own rugby", "rugby", "training", coachA);
    watch();
    const TemplateListState state = settled();
    ASSERT_TRUE(state.hasError());
    EXPECT_EQ(state.errorText(), "User not authenticated");
    EXPECT_EQ(test::expectThrows<ServiceException>(list().duplicateTemplate(QString::fromStdString(id))),
              "User not authenticated");
    // Still the one seeded row: the refused call stored no copy.
    EXPECT_EQ(adminRows("session_templates", "id").size(), 1u);

    // A failed load (signed out of the backend) is the holder's error too.
    signInHolder();
    // The user state stays filled, so this time it is the load itself that fails and not the check
    // for a user.
    signOut();
    // The refresh completes without throwing although its load fails. The failure is visible only
    // in the state.
    test::runTask(list().refresh());
    EXPECT_TRUE(c->read(templateProvider).hasError());
    // The same holder recovers with the next refresh once the backend accepts the user again.
    signInAs(coachA);
    test::runTask(list().refresh());
    EXPECT_EQ(templateNames(c->read(templateProvider)), QStringList({"Own rugby"}));
}

TEST_F(TemplateStateTest, DuplicatesAsAPrivateCopyWithItsDrillsAndReloadsBeforeCompleting) {
    signInHolder();
    // The source differs from the expected copy in owner and in both flags, so the checks below
    // show that these are set anew and not taken over.
    const std::string systemId = addTemplate("Warm-ups", "rugby", "training", coachB, true, true);
    seed("mutation($o: [template_drills_insert_input!]!) { insert_template_drills(objects: $o) { affected_rows } }",
         {{"o", Json::array({{{"template_id", systemId}, {"name", "Jog"}, {"planned_duration_minutes", 10}, {"order_index", 0}},
                             {{"template_id", systemId}, {"name", "Strides"}, {"planned_duration_minutes", 5}, {"order_index", 1}}})}});
    // The description and the duration are added afterwards because addTemplate has no parameters
    // for them.
    seed("mutation($id: uuid!) { update_session_templates_by_pk(pk_columns: {id: $id}, _set: {description: \"Easy\","
         " expected_duration_minutes: 15}) { id } }",
         {{"id", systemId}});
    watch();
    // Lets the first load finish, so the list checked later can only come from the reload that
    // belongs to the duplication.
    settled();

    const std::optional<QString> copyId = test::runTask(list().duplicateTemplate(QString::fromStdString(systemId)));
    ASSERT_TRUE(copyId.has_value());
    // The list was reloaded before the call completed.
    EXPECT_EQ(templateNames(c->read(templateProvider)), QStringList({"Warm-ups", "Warm-ups (Copy)"}));
    // Reads the copy through a service of its own, because the list holds templates without their
    // drills.
    TemplateService service(ClientSource(&svc::signedInClient));
    const SessionTemplateModel copy = test::runTask(service.getTemplateDetails(*copyId));
    EXPECT_EQ(copy.name, "Warm-ups (Copy)");
    EXPECT_EQ(copy.createdByUserId, QString::fromStdString(coachA));
    EXPECT_FALSE(copy.isPublic);
    EXPECT_FALSE(copy.isSystemTemplate);
    EXPECT_EQ(copy.description, QStringLiteral("Easy"));
    EXPECT_EQ(copy.sport, "rugby");
    EXPECT_EQ(copy.activity, "training");
    EXPECT_EQ(copy.expectedDurationMinutes, 15);
    ASSERT_TRUE(copy.templateDrills);
    // Must stop the test on failure, since the lines below index the second drill.
    ASSERT_EQ(copy.templateDrills->size(), 2u);
    EXPECT_EQ((*copy.templateDrills)[1].name, "Strides");
    EXPECT_EQ((*copy.templateDrills)[1].plannedDurationMinutes, 5);
    EXPECT_EQ((*copy.templateDrills)[1].orderIndex, 1);

    // The copy of the copy gets the suffix once more.
    const std::optional<QString> second = test::runTask(list().duplicateTemplate(*copyId));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(test::runTask(service.getTemplateDetails(*second)).name, "Warm-ups (Copy) (Copy)");

    // A template that is gone.
    const QString missing = QStringLiteral("9f000000-0000-4000-8000-000000000000");
    // An unknown source id is an error that names the id, not an empty result.
    EXPECT_EQ(test::expectThrows<ServiceException>(list().duplicateTemplate(missing)), "Template not found: " + missing.toStdString());
}

// Runs one template through create, rename and delete, with failing calls in between that must not
// touch the list.
TEST_F(TemplateStateTest, CreateUpdateDeleteReloadOnlyAfterSuccess) {
    signInHolder();
    watch();
    settled();
    SessionTemplateModel t;
    t.name = QStringLiteral("Sprint block");
    t.sport = QStringLiteral("hockey");
    t.activity = QStringLiteral("training");
    t.createdByUserId = QString::fromStdString(coachA);
    // The model carries no id of its own, so the one returned belongs to the stored row. It is
    // needed for the delete at the end.
    const std::optional<QString> id = test::runTask(list().createTemplate(t));
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(templateNames(c->read(templateProvider)), QStringList({"Sprint block"}));

    // Starts from the loaded entry because that one has the id an update requires.
    SessionTemplateModel renamed = c->read(templateProvider).requireValue().front();
    renamed.name = QStringLiteral("Sprint block 2");
    test::runTask(list().updateTemplate(renamed));
    EXPECT_EQ(templateNames(c->read(templateProvider)), QStringList({"Sprint block 2"}));

    // A failed call leaves the list as it was, without a reload.
    int changes = 0;
    // Listening does not report the current state, so the count stays at zero until something is
    // published.
    auto counter = c->listen(templateProvider, [&changes](const TemplateListState&) { ++changes; });
    SessionTemplateModel noId;
    EXPECT_EQ(test::expectThrows<ServiceException>(list().updateTemplate(noId)), "Template ID is required for update");
    // Deleting an id that has no row counts as a failure and not as a delete with nothing to do.
    EXPECT_THROW(test::runTask(list().deleteTemplate(QStringLiteral("9f000000-0000-4000-8000-000000000000"))), std::exception);
    SessionTemplateModel nameless; // the backend refuses a template without its required fields
    nameless.createdByUserId = QStringLiteral("not-a-uuid");
    EXPECT_THROW(test::runTask(list().createTemplate(nameless)), std::exception);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(templateNames(c->read(templateProvider)), QStringList({"Sprint block 2"}));

    test::runTask(list().deleteTemplate(*id));
    EXPECT_EQ(changes, 2); // loading, then the new list
    EXPECT_TRUE(c->read(templateProvider).requireValue().empty());
}

// Closes the subscriptions while a load is under way, then checks that its late result does not
// bring the holders back.
TEST_F(TemplateStateTest, ALoadWhoseLastWatcherWentIsDroppedAndTheNextWatcherStartsAgain) {
    addTemplate("Own rugby", "rugby", "training", coachA);
    signInHolder();
    watch();
    // Starts the reload that is still running when the subscriptions close.
    filter().setSport(QStringLiteral("rugby"));
    listSub.close();
    filterSub.close();
    // Carries out the pending disposals now, so the next checks need not wait for them.
    c->flushDisposals();
    EXPECT_FALSE(c->exists(templateProvider));
    EXPECT_FALSE(c->exists(templateFilterProvider));
    // Gives the abandoned load time to finish. The check after it uses exists, because a read
    // would build the holder again.
    test::settle(20);
    EXPECT_FALSE(c->exists(templateProvider));
    // A new watcher: loading first, the default filter, then the list.
    watch();
    EXPECT_TRUE(c->read(templateProvider).isLoading());
    // The filter holder was rebuilt as well, so rugby from before is gone.
    EXPECT_FALSE(c->read(templateFilterProvider).sport.has_value());
    EXPECT_EQ(templateNames(settled()), QStringList({"Own rugby"}));
}

} // namespace
} // namespace kv
