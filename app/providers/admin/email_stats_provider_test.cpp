// The e-mail figures, their service and holders against the local backend.
#include "app/services/email_stats_service.h"
#include "app/providers/admin/email_stats_provider.h"
#include "app/services/client_source.h"
#include "app/providers/admin/admin_holder_test_support.h"

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

const std::string kMailAccount = "7a000000-0000-4000-8000-0000000000a1";
const std::string kAssistant = "7c000000-0000-4000-8000-0000000000c1";
// This member's address ends in .invalid, a domain reserved for names that do not exist, and the
// tests expect its mail to bounce.
const std::string kNowhere = "7c000000-0000-4000-8000-0000000000c2";

// Starts each test with one account owned by a coach and two invited members, one whose mail
// arrives and one whose mail bounces. Tests either let the backend send the invitations with
// invite() or write message rows directly with mail().
class EmailStatsTest : public test::AdminContainerTest {
protected:
    void SetUp() override {
        AdminContainerTest::SetUp();
        // The account goes in first because both member rows refer to it.
        insertRow("account", {{"id", kMailAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
        insertRow("account_member", {{"id", kAssistant}, {"account_id", kMailAccount}, {"invited_email", "assistant@example.com"}, {"role", "coach"}});
        insertRow("account_member", {{"id", kNowhere}, {"account_id", kMailAccount}, {"invited_email", "someone@mail.invalid"}, {"role", "coach"}});
        c = std::make_unique<ProviderContainer>();
    }
    // The coach's invitation, mailed by the backend.
    void invite(const std::string& memberId) {
        // Sent with the token of the coach who owns the account, not the administrator's.
        const Json r = gql("mutation($id: uuid!) { send_account_invitation(memberId: $id) { sent_to } }", {{"id", memberId}}, tokenFor(coachA));
        // A failed ASSERT leaves just this helper and the test carries on, so the checks after an
        // invite() may fail as well.
        ASSERT_FALSE(r.contains("errors")) << r.dump();
    }
    // Writes `n` rows without sending anything. `serial` runs on across calls, so message ids stay
    // unique: a call for 3 rows uses m-1 to m-3 and the next starts at m-4. Recipients start again
    // at r0 each time.
    void mail(const std::string& templateName, const std::string& status, int n = 1) {
        for (int i = 0; i < n; ++i) {
            Json o = {{"recipient", "r" + std::to_string(i) + "@example.com"}, {"status", status}, {"ses_message_id", "m-" + std::to_string(++serial)}};
            // An empty name is stored as null, the way to get a message without a template.
            o["template"] = templateName.empty() ? Json(nullptr) : Json(templateName);
            insertRow("email_message", o);
        }
    }
    template <typename P>
    void watch(const P& p) {
        // The listener does nothing. The subscription is there to keep the provider in use for as
        // long as `subs` holds it.
        subs.push_back(c->listen(p, [](const typename P::State&) {}));
    }
    int serial = 0;
};

TEST(EmailStatsRecordsTest, LabelsNoticeRuleAndSummaries) {
    struct Label {
        const char* templateName;
        const char* label;
    };
    // account_invitation has a label of its own. The others just have each underscore turned into
    // a space, so the two in "a__b" leave two spaces.
    for (const Label& k : {Label{"account_invitation", "Account invitation"}, Label{"forgot_password", "forgot password"},
                           Label{"unknown", "unknown"}, Label{"a__b", "a  b"}})
        EXPECT_EQ(emailTemplateLabel(QString::fromUtf8(k.templateName)), k.label);
    struct Attention {
        int64_t sent, bounced, complained;
        bool needs;
    };
    // The cases pin the bounce limit: 1 of 20 is exactly 5% and passes, while 2 of 39 is about
    // 5.1% and needs attention. One complaint in 100 is enough, and with nothing sent the answer
    // is no, whatever the other counts say.
    for (const Attention& k : {Attention{0, 0, 0, false}, Attention{20, 1, 0, false}, Attention{39, 2, 0, true},
                               Attention{100, 0, 1, true}, Attention{0, 3, 1, false}}) {
        EmailStats s;
        s.sent = k.sent;
        s.bounced = k.bounced;
        s.complained = k.complained;
        EXPECT_EQ(s.needsAttention(), k.needs) << k.sent << "/" << k.bounced << "/" << k.complained;
    }
    // A missing template and status fall back to defaults, and a time that cannot be parsed leaves
    // createdAt empty instead of throwing.
    const EmailMessageSummary bare = EmailMessageSummary::fromMap({{"id", "m1"}, {"created_at", "not a time"}});
    EXPECT_EQ(bare.templateName, "unknown");
    EXPECT_EQ(bare.status, "sent");
    EXPECT_FALSE(bare.createdAt);
    EXPECT_FALSE(bare.wasOpened());
    // The entry with an empty type is dropped and the others keep their order.
    const EmailMessageSummary seen = EmailMessageSummary::fromMap(
        {{"id", "m2"}, {"events", {{{"event_type", "click"}}, {{"event_type", ""}}, {{"event_type", "open"}}}}});
    EXPECT_EQ(seen.events, (QStringList{QStringLiteral("click"), QStringLiteral("open")}));
    EXPECT_TRUE(seen.wasOpened() && seen.wasClicked());
    // The id is the field without a fallback: a row lacking it is refused.
    EXPECT_THROW(EmailMessageSummary::fromMap({{"template", "x"}}), std::exception);
    EXPECT_EQ(EmailStats::fromMap(Json()), EmailStats{});
}

TEST_F(EmailStatsTest, TheFiguresComeFromTheRowsTheBackendWrote) {
    invite(kAssistant);
    invite(kNowhere);
    // The assistant's link opened twice: two clicks of one message.
    std::string link;
    // The outbox holds the link as a path, so the "/invite/" prefix is cut off to leave the token
    // that the preview query takes.
    for (const auto& m : server->outbox())
        if (m.email == "assistant@example.com") link = m.code.substr(std::string("/invite/").size());
    ASSERT_FALSE(link.empty());
    for (int i = 0; i < 2; ++i) gql("query($t: uuid!) { get_invitation_preview(args: {p_token: $t}) { status } }", {{"t", link}});

    EmailStatsService service(ClientSource(&svc::signedInClient));
    const EmailStats s = run(service.getStats(30));
    EXPECT_EQ(s.sent, 2);
    EXPECT_EQ(s.delivered, 1);
    EXPECT_EQ(s.bounced, 1);
    EXPECT_EQ(s.complained, 0);
    EXPECT_EQ(s.opened, 0);
    // The link was opened twice, yet the figure is 1, because it counts messages that were clicked
    // and not the clicks.
    EXPECT_EQ(s.clicked, 1);
    // One bounce in two messages is 50%, far over the limit.
    EXPECT_TRUE(s.needsAttention());
    const std::vector<TemplateBreakdown> kinds = run(service.getByTemplate(30));
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].label(), "Account invitation");
    EXPECT_EQ(kinds[0].sent, 2);
    EXPECT_EQ(kinds[0].bounced, 1);
    const std::vector<EmailMessageSummary> recent = run(service.getRecent());
    ASSERT_EQ(recent.size(), 2u);
    // The rows are told apart by recipient, so the test does not depend on which of the two
    // messages comes first.
    for (const EmailMessageSummary& m : recent) {
        EXPECT_EQ(m.status, m.recipient == "someone@mail.invalid" ? "bounced" : "delivered");
        EXPECT_EQ(m.wasClicked(), m.recipient == "assistant@example.com");
        EXPECT_TRUE(m.createdAt);
    }
}

TEST_F(EmailStatsTest, TemplatesAreCountedLargestFirstWithUnknownForNone) {
    // Three different counts, 3, 2 and 1, leave one possible order, so the sorting can be checked
    // by index.
    mail("account_invitation", "delivered", 3);
    mail("", "bounced", 2);
    mail("forgot_password", "delivered", 1);
    // The service is a temporary that lives to the end of the full expression, so run() has to
    // finish the task within it.
    const std::vector<TemplateBreakdown> kinds = run(EmailStatsService(ClientSource(&svc::signedInClient)).getByTemplate(7));
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0].templateName, "account_invitation");
    EXPECT_EQ(kinds[1].templateName, "unknown");
    EXPECT_EQ(kinds[1].bounced, 2);
    EXPECT_EQ(kinds[2].label(), "forgot password");
    // Rows from before the window are left out.
    seed("mutation { update_email_message(where: {template: {_eq: \"forgot_password\"}}, _set: {created_at: \"2020-01-01T00:00:00Z\"}) { affected_rows } }");
    EXPECT_EQ(run(EmailStatsService(ClientSource(&svc::signedInClient)).getByTemplate(7)).size(), 2u);
    EXPECT_EQ(run(EmailStatsService(ClientSource(&svc::signedInClient)).getStats(7)).sent, 5);
}

TEST_F(EmailStatsTest, AWindowChangeReloadsTheFiguresButNotTheRecentList) {
    mail("account_invitation", "delivered", 2);
    int recentChanges = 0, statsChanges = 0;
    subs.push_back(c->listen(recentEmailsProvider, [&](const AsyncValue<std::vector<EmailMessageSummary>>&) { ++recentChanges; }));
    subs.push_back(c->listen(emailStatsProvider, [&](const AsyncValue<EmailStats>&) { ++statsChanges; }));
    watch(emailStatsByTemplateProvider);
    ASSERT_TRUE(waitUntil([this] { return c->read(emailStatsProvider).hasValue() && c->read(recentEmailsProvider).hasValue(); }, 10000));
    EXPECT_EQ(c->read(emailStatsWindowProvider), 30);
    // Taken after the first load, whose own notifications would otherwise be counted as an effect
    // of the window change.
    const int recentBefore = recentChanges, statsBefore = statsChanges;
    c->notifier(emailStatsWindowProvider).set(7);
    // Not loading is not enough by itself, since that is also true before the reload begins. The
    // higher count shows that something has happened since the change.
    ASSERT_TRUE(waitUntil([&] { return statsChanges > statsBefore && !c->read(emailStatsProvider).isLoading(); }, 10000));
    // Gives an unwanted reload of the recent list time to show itself before the count is
    // compared.
    test::settle(10);
    EXPECT_EQ(recentChanges, recentBefore);
    EXPECT_EQ(c->read(emailStatsProvider).requireValue().sent, 2);
    // The refresh reloads all three, and leaves the window.
    c->read(emailStatsRefreshProvider)();
    // The rows are the same as before, so the reload can be seen only through the listener's
    // count.
    ASSERT_TRUE(waitUntil([&] { return recentChanges > recentBefore && !c->read(recentEmailsProvider).isLoading(); }, 10000));
    EXPECT_EQ(c->read(emailStatsWindowProvider), 7);
}

TEST_F(EmailStatsTest, ACoachIsRefusedEveryOperation) {
    // Replaces the administrator's token before the service is used. The three operations are
    // checked one by one, so a permission missing on a single one would show.
    auth->token = QString::fromStdString(tokenFor(coachA));
    EmailStatsService service(ClientSource(&svc::signedInClient));
    EXPECT_NE(test::failureText(service.getStats(30)).find("not in allowed roles"), std::string::npos);
    EXPECT_NE(test::failureText(service.getByTemplate(30)).find("not in allowed roles"), std::string::npos);
    EXPECT_NE(test::failureText(service.getRecent()).find("not in allowed roles"), std::string::npos);
}

} // namespace
} // namespace kv
