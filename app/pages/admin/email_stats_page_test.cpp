// The e-mail page against the local backend, signed in as an administrator.
#include "app/pages/admin/email_stats_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_filter_chip.h"
#include "app/components/kv_icon_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/providers/admin/email_stats_provider.h"
#include "app/services/service_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/date_format.h"

#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Fixed ids let the rows refer to one another before the backend has answered: both member rows
// carry the account's id, and the invitation mutation names each member by its own.
const std::string kPageAccount = "7a000000-0000-4000-8000-0000000000b1";
const std::string kPageAssistant = "7c000000-0000-4000-8000-0000000000d1";
const std::string kPageNowhere = "7c000000-0000-4000-8000-0000000000d2";

// Checks the two pure helpers directly, without a page or a backend.
TEST(EmailStatsTextsTest, PercentNoticeAndColumns) {
    struct Pct {
        int64_t part, whole;
        const char* text;
    };
    // The pairs cover the edges: 0 of 0 has no denominator and gives the dash, 2 of 3 is 66.7 and
    // rounds up to 67, 5 of 4 is not capped at 100, and 1 of 200 is 0.5, which rounds up to 1 and
    // not down to 0.
    for (const Pct& k : {Pct{1, 2, "50%"}, Pct{0, 0, "—"}, Pct{2, 3, "67%"}, Pct{5, 4, "125%"}, Pct{1, 200, "1%"}})
        EXPECT_EQ(emailPercent(k.part, k.whole), QString::fromUtf8(k.text));
    struct Columns {
        bool wide;
        int space, columns;
    };
    // Width wins over space: a wide page keeps 3 columns even with 200 to fill. On a narrow page
    // 380 is the first value with 2 columns, so 379 drops to 1.
    for (const Columns& k : {Columns{true, 200, 3}, Columns{false, 380, 2}, Columns{false, 379, 1}})
        EXPECT_EQ(emailGridColumns(k.wide, k.space), k.columns);
}

class EmailStatsPageTest : public test::AdminPageTest {
protected:
    // The user coachA has to exist before a test can insert an account it owns.
    void SetUp() override {
        AdminPageTest::SetUp();
        insertUser(coachA, "Alice");
        signInAda(false);
    }
    // Inserts n message rows straight into the table, without sending anything. With n = 0 the
    // loop does nothing, which the notice cases use for statuses they leave out.
    void mail(const std::string& templateName, const std::string& status, int n = 1) {
        for (int i = 0; i < n; ++i)
            insertRow("email_message", {{"recipient", "r" + std::to_string(++serial) + "@example.com"}, {"status", status},
                                        {"template", templateName}, {"ses_message_id", "m-" + std::to_string(serial)}});
    }
    EmailStatsPage* open(int w = 1400, int h = 900) {
        auto* page = new EmailStatsPage(*container);
        window = std::make_unique<test::PageWindow>(page, w, h);
        container->attachTo(window->window.get());
        loaded();
        return page;
    }
    // Returns once none of the three providers is loading, or fails after 10 seconds. A provider
    // that ended in an error counts as finished too, which the failure test depends on. It returns
    // void because ASSERT_TRUE needs that.
    void loaded() {
        ASSERT_TRUE(waitUntil([this] {
            const auto& s = container->read(emailStatsProvider);
            return !s.isLoading() && !container->read(emailStatsByTemplateProvider).isLoading() &&
                   !container->read(recentEmailsProvider).isLoading();
        }, 10000));
        test::settle(8);
    }
    void refresh(EmailStatsPage* page) {
        QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
        // The click needs a moment to start the reload. Without this pause loaded() could find the
        // previous, finished values and return before the new ones are requested.
        test::settle(2);
        loaded();
    }
    // The texts of a headline tile.
    QStringList tile(EmailStatsPage* page, const char* caption) {
        // Tiles are found by object name, the prefix plus the caption. A missing tile gives an
        // empty list, so the caller's contains() check fails instead of dereferencing null.
        auto* t = page->headline()->findChild<KvMetricTile*>(QStringLiteral("emailTile_") + QString::fromLatin1(caption));
        QStringList out;
        if (!t) return out;
        for (KvLabel* l : t->findChildren<KvLabel*>()) out << l->text();
        return out;
    }
    // A label that is absent and one that is hidden both read as an empty string, so a test
    // compares with "" to say that no notice is shown.
    QString notice(EmailStatsPage* page) {
        auto* l = page->headline()->findChild<KvLabel*>(QStringLiteral("emailNoticeText"));
        return l && l->isVisible() ? l->text() : QString();
    }
    // Runs on across all mail() calls of one test, so each row gets its own recipient and message
    // id. Every test has a new fixture and starts again from 0.
    int serial = 0;
};

// Goes through the real invitation mutation instead of inserting message rows, so the figures come
// from what the backend recorded: two messages, one delivered and one bounced. Half bouncing is
// well over one in twenty, hence the notice.
TEST_F(EmailStatsPageTest, InvitationsTheBackendMailedAreCounted) {
    insertRow("account", {{"id", kPageAccount}, {"name", "Lions RFC"}, {"owner_user_id", coachA}});
    insertRow("account_member", {{"id", kPageAssistant}, {"account_id", kPageAccount}, {"invited_email", "assistant@example.com"}, {"role", "coach"}});
    insertRow("account_member", {{"id", kPageNowhere}, {"account_id", kPageAccount}, {"invited_email", "someone@mail.invalid"}, {"role", "coach"}});
    for (const std::string& id : {kPageAssistant, kPageNowhere})
        ASSERT_FALSE(gql("mutation($id: uuid!) { send_account_invitation(memberId: $id) { sent_to } }", {{"id", id}}, tokenFor(coachA)).contains("errors"));
    EmailStatsPage* page = open();
    EXPECT_TRUE(page->windowChips()[1]->isSelected());
    EXPECT_TRUE(tile(page, "Sent").contains(QStringLiteral("2")));
    EXPECT_TRUE(tile(page, "Delivered").contains(QStringLiteral("50%")));
    EXPECT_TRUE(tile(page, "Delivered").contains(QStringLiteral("1 of 2")));
    EXPECT_TRUE(tile(page, "Bounced").contains(QStringLiteral("50%")));
    EXPECT_EQ(notice(page), "More than one in twenty is bouncing. Sustained bounce rates get a sending domain throttled.");
    EXPECT_EQ(page->gridColumns(), 3);
    ASSERT_TRUE(page->byTemplate()->isVisible());
    QStringList kinds;
    for (KvLabel* l : page->byTemplate()->findChildren<KvLabel*>()) kinds << l->text();
    EXPECT_TRUE(kinds.contains(QStringLiteral("Account invitation")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("2 sent")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("1 bounced")));
    ASSERT_EQ(page->recentModel()->rowCount(), 2);
    EXPECT_TRUE(page->recentList()->isVisible());
    window->snapshots(QStringLiteral("admin_email_1400x900"));
    // 1024 is the first wide width. One pixel less loses the wide layout, but the headline still
    // has at least 380 to fill, so it goes to 2 columns and not to 1.
    for (const QSize size : {QSize(1024, 768), QSize(1023, 768)}) {
        window->window->resize(size);
        test::settle(8);
        EXPECT_EQ(page->isWide(), size.width() >= 1024);
        EXPECT_EQ(page->gridColumns(), size.width() >= 1024 ? 3 : 2);
        window->snapshots(QStringLiteral("admin_email_%1x%2").arg(size.width()).arg(size.height()));
    }
    // Another window reloads the figures and leaves the recent list as it was.
    const EmailMessageSummary first = page->recentModel()->row(0);
    // The first row was copied before this click, so the comparison at the end is with the old
    // content and not with the model itself.
    QTest::mouseClick(page->windowChips()[0], Qt::LeftButton);
    test::settle(2);
    loaded();
    EXPECT_TRUE(page->windowChips()[0]->isSelected());
    EXPECT_FALSE(page->windowChips()[1]->isSelected());
    EXPECT_EQ(container->read(emailStatsWindowProvider), 7);
    EXPECT_EQ(page->recentModel()->rowCount(), 2);
    EXPECT_EQ(page->recentModel()->row(0), first);
}

// Pins the point where the bounce notice starts. 1 bounce in 20 messages is exactly 5% and stays
// quiet; 2 in 39 is about 5.1% and warns. A single complaint among 100 messages is enough for the
// other notice, with no bounce at all.
TEST_F(EmailStatsPageTest, TheNoticeFollowsBouncesAndComplaints) {
    struct Case {
        int delivered, bounced, complained;
        const char* notice;
        bool bouncedAccent;
    };
    const Case cases[] = {
        {19, 1, 0, "", false},
        {37, 2, 0, "More than one in twenty is bouncing. Sustained bounce rates get a sending domain throttled.", true},
        {99, 0, 1, "Someone marked one of these as spam. Complaints carry more weight than bounces with Amazon — worth looking at what was sent and to whom.", true},
    };
    EmailStatsPage* page = open(1024, 768);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.delivered);
        // Every row has an id, so this condition matches the whole table. Without the clearing, a
        // case would also count the messages of the cases before it, as they share one page and
        // one database.
        seed("mutation { delete_email_message(where: {id: {_is_null: false}}) { affected_rows } }");
        mail("account_invitation", "delivered", k.delivered);
        mail("account_invitation", "bounced", k.bounced);
        mail("forgot_password", "complained", k.complained);
        refresh(page);
        EXPECT_EQ(notice(page), QString::fromUtf8(k.notice));
    }
    window->snapshots(QStringLiteral("admin_email_complaint_1024x768"));
}

// With no messages the count is a true 0, while the rates have nothing to divide by and show a
// dash. The template section hides altogether, but the recent section stays and swaps its list for
// the empty state.
TEST_F(EmailStatsPageTest, NoMailShowsDashesAndTheEmptyList) {
    EmailStatsPage* page = open();
    EXPECT_TRUE(tile(page, "Sent").contains(QStringLiteral("0")));
    EXPECT_TRUE(tile(page, "Delivered").contains(QStringLiteral("—")));
    EXPECT_TRUE(tile(page, "Opened").contains(QStringLiteral("—")));
    EXPECT_TRUE(tile(page, "Bounced").contains(QStringLiteral("—")));
    EXPECT_EQ(notice(page), "");
    EXPECT_FALSE(page->byTemplate()->isVisible());
    EXPECT_FALSE(page->recentList()->isVisible());
    EXPECT_TRUE(page->recent()->findChild<QWidget*>(QStringLiteral("emailEmpty")));
    window->snapshots(QStringLiteral("admin_email_empty_1400x900"));
}

// A recent row's time reads "d MMM HH:mm" and fits its place, clear of the open and click marks.
TEST_F(EmailStatsPageTest, RecentRowsKeepTheTimeClearOfTheMarks) {
    mail("account_invitation", "delivered", 1);
    EmailStatsPage* page = open(1024, 768);
    ASSERT_EQ(page->recentModel()->rowCount(), 1);
    const EmailMessageSummary m = page->recentModel()->row(0);
    ASSERT_TRUE(m.createdAt);
    const QString time = EmailRecentDelegate::timeText(m);
    EXPECT_EQ(time, formatDatePattern(m.createdAt->toLocal(), u"d MMM HH:mm"));
    // A default-made summary has no creation time, which takes the dash branch.
    EXPECT_EQ(EmailRecentDelegate::timeText(EmailMessageSummary{}), QStringLiteral("—"));
    const QRect item = page->recentList()->visualRect(page->recentModel()->index(0, 0));
    const EmailRecentDelegate::RowParts parts = EmailRecentDelegate::partsOf(item, time);
    // The measured text may exceed its place by at most half a pixel. The checks after it fix the
    // order from left to right: first mark, second mark, time, all ending inside the row.
    EXPECT_GE(parts.time.width() + 0.5, KvText::measure(KvTheme::monoStyle({.fontSize = 11}), time).width());
    EXPECT_LE(parts.time.right(), item.right());
    EXPECT_LT(parts.marks[0].right(), parts.marks[1].left());
    EXPECT_LT(parts.marks[1].right(), parts.time.left());
}

TEST_F(EmailStatsPageTest, EachSectionFailsOnItsOwn) {
    mail("account_invitation", "delivered", 1);
    EmailStatsPage* page = open();
    // The page has loaded once as an administrator; from here requests carry a coach's token,
    // which the backend refuses. Each section must then show the refusal itself.
    auth->token = QString::fromStdString(tokenFor(coachA));
    refresh(page);
    for (QWidget* section : {page->headline(), page->byTemplate(), page->recent()}) {
        auto* failed = section->findChild<QWidget*>(QStringLiteral("emailFailed"));
        // Stops here when the section has no failure widget, since the next line calls through the
        // pointer.
        ASSERT_TRUE(failed) << section->objectName().toStdString();
        auto* message = failed->findChild<KvLabel*>(QStringLiteral("emailFailedMessage"));
        EXPECT_NE(message->text().indexOf(QStringLiteral("not in allowed roles")), -1) << message->text().toStdString();
    }
    window->snapshots(QStringLiteral("admin_email_failed_1400x900"));
}

} // namespace
} // namespace kv
