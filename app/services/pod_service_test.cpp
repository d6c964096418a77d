// The coach's pods against the local backend: one owner column, written and read alike.
#include "app/services/pod_service.h"
#include "app/services/client_source.h"
#include "app/services/service_test_support.h"

#include <algorithm>

namespace kv {
namespace {

using namespace devserver::test;

// Runs PodService against the backend, while storePod writes rows without going through the
// service, so that tests can start from owner columns createPod would not send.
class PodServiceTest : public test::ServiceBackendTest {
protected:
    // A pod row as another client may register it.
    void storePod(const std::string& name, const Json& owners) {
        Json row = {{"name", name}};
        // Merges the case's owner columns into the row. A column the case does not name is left
        // out of the insert instead of being sent as null.
        row.update(owners);
        seed("mutation($o: pod_insert_input!) { insert_pod_one(object: $o) { id } }", {{"o", row}});
    }
    // Keeps the order of the answer; a pod without a name shows up as an empty string instead of
    // being skipped.
    std::vector<QString> listed() {
        std::vector<QString> out;
        for (const PodModel& p : run(service.getPods(QString::fromStdString(coachA)))) out.push_back(p.name.value_or(QString()));
        return out;
    }
    PodService service{ClientSource(&svc::signedInClient)};
};

TEST_F(PodServiceTest, ACreatedPodIsListedByItsOwnerAndStaysThereWhenUnlinked) {
    const PodModel created = run(service.createPod(QStringLiteral("USB-Pod 7"), QStringLiteral("Pod 7"),
                                                   QStringLiteral("active"), QString::fromStdString(coachA)));
    // Fatal, because the id is dereferenced for the unlink below.
    ASSERT_TRUE(created.id);
    // createPod sends no user id, so this value has to come from the backend.
    EXPECT_EQ(created.userId, QString::fromStdString(coachA));
    const std::vector<PodModel> pods = run(service.getPods(QString::fromStdString(coachA)));
    ASSERT_EQ(pods.size(), 1u);
    EXPECT_EQ(pods[0].coachUserId, QString::fromStdString(coachA));
    EXPECT_FALSE(pods[0].linked);

    run(service.unlinkPod(*created.id));
    const std::vector<PodModel> after = run(service.getPods(QString::fromStdString(coachA)));
    ASSERT_EQ(after.size(), 1u);
    // Unlinking clears user_id but keeps coach_user_id, and getPods filters on the latter, so the
    // pod is still listed.
    EXPECT_FALSE(after[0].userId.has_value());
    EXPECT_EQ(after[0].coachUserId, QString::fromStdString(coachA));
    EXPECT_TRUE(run(service.getPods(QString::fromStdString(coachB))).empty());
}

TEST_F(PodServiceTest, APodStoredWithOnlyItsLinkedUserIsThatUsersPod) {
    // Found by the owner's list, so a sync that looks for it by name does not register it again.
    struct Case {
        const char* name;
        Json owners;
        bool listed;
    };
    const Case cases[] = {
        {"Linked only", {{"user_id", coachA}}, true},
        {"Owned only", {{"coach_user_id", coachA}}, true},
        {"Owned by A, linked to B", {{"coach_user_id", coachA}, {"user_id", coachB}}, true},
        {"Linked to B", {{"user_id", coachB}}, false},
    };
    std::vector<QString> expected;
    for (const auto& c : cases) {
        storePod(c.name, c.owners);
        if (c.listed) expected.push_back(QString::fromUtf8(c.name));
    }
    // getPods sorts by name and the comparison is order-sensitive. The table is not in that order:
    // "Owned by A, linked to B" has to move ahead of "Owned only".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed(), expected);
    // Reads the stored row itself: it was inserted with user_id only, so a filled coach_user_id
    // shows that the backend completed the owner when storing, not when listing.
    const Json linkedOnly = adminRows("pod", "coach_user_id user_id", {{"name", {{"_eq", "Linked only"}}}});
    ASSERT_EQ(linkedOnly.size(), 1u);
    EXPECT_EQ(linkedOnly[0]["coach_user_id"], coachA);
    EXPECT_EQ(linkedOnly[0]["user_id"], coachA);
}

} // namespace
} // namespace kv
