// The support and help centre pages, driven as a user would; the questions come from the local
// backend.
#include "app/pages/support/chat_support_page.h"
#include "app/pages/support/faq_page.h"

#include "app/design_system/kv_button_base.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/kv_navigator.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/profile/profile_pages_test_support.h"
#include "app/providers/profile/faq_provider.h"
#include "app/utils/legal_pages.h"
#include "app/utils/support_contacts.h"
#include "platform/system/url_launcher.h"

#include <QDate>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

namespace kv {
namespace {

using test::waitUntil;

class SupportPagesTest : public test::RecordingProfilePagesTest {
protected:
    // Writes three questions and their answers to the backend; call it before the page is built,
    // so that the first load finds them. The third question has no answers, so its inner loop
    // inserts nothing, which gives the placeholder child its case.
    void seedFaq() {
        const struct {
            const char* question;
            std::vector<const char*> answers;
        } rows[] = {
            {"How do I set up my first team?", {"Open Teams and choose New Team.", "Then add players."}},
            {"How do I pair a GPS pod?", {"Switch the pod on and scan."}},
            {"Who can see my team's sessions?", {}},
        };
        int i = 0;
        for (const auto& r : rows) {
            // The counter goes up before it is used, so the ids end in 1, 2 and 3 and each answer
            // can name its question. One digit completes the last group of the UUID, so this holds
            // for up to nine rows.
            const std::string id = "7d000000-0000-4000-8000-00000000000" + std::to_string(++i);
            insertRow("faq", {{"id", id}, {"question", r.question}});
            for (const char* a : r.answers) insertRow("faq_answers", {{"question_id", id}, {"answer", a}});
        }
    }
    // Reads the top-level rows in model order, so a comparison checks order as well as content.
    // rowCount() without a parent leaves the answers out.
    QStringList questions(FaqPage* page) {
        QStringList out;
        for (int r = 0; r < page->model()->rowCount(); ++r) out << page->model()->index(r, 0).data().toString();
        return out;
    }
};

// A null question or an empty answer list leaves that field as the model makes it, so the filter
// also meets items with parts missing.
FaqModel faq(const char* question, std::initializer_list<const char*> answers = {}, std::optional<QString> category = {}) {
    FaqModel f;
    if (question) f.question = QString::fromLatin1(question);
    f.category = category;
    std::vector<FaqAnswerModel> list;
    for (const char* a : answers) {
        FaqAnswerModel m;
        m.answer = QString::fromLatin1(a);
        list.push_back(m);
    }
    if (answers.size()) f.answers = list;
    return f;
}

TEST(FaqFilter, SearchNarrowsFirstThenTheCategoryByKeywordOrOwnCategory) {
    const std::vector<FaqModel> list = {
        faq("How do I restart a session?", {"Open it and press start."}),
        faq("Inviting teammates", {"Use Team Access."}),
        faq("Billing questions", {"Contact us."}, QStringLiteral("support")),
        faq(nullptr, {"An answer about teams"}),
        faq("Where is my roster?"),
    };
    struct Row {
        const char* search;
        const char* category;
        std::vector<int> kept;
    };
    // kept holds positions in list. For "team" with Teams, the search leaves 1 and 3; item 3 has
    // no question for the category's keywords to match and drops out, so 1 remains. Item 4 belongs
    // to Teams by "roster" but does not contain "team", so the search has already removed it.
    const Row rows[] = {
        {"", "All", {0, 1, 2, 3, 4}},
        {"", "Getting Started", {0}},          // "restart" holds "start"
        {"", "Features", {0}},                 // "session"
        {"", "Teams", {1, 4}},                 // "teammates", "roster"; the answers do not count
        {"", "Support", {2}},                  // its own category, in another case
        {"team", "All", {1, 3}},               // the answers count for the search
        {"team", "Teams", {1}},
        {"session ", "All", {}},               // not trimmed: "session" is followed by "?"
        {"press start", "Getting Started", {0}},
    };
    for (const Row& row : rows) {
        std::vector<FaqModel> want;
        for (int i : row.kept) want.push_back(list[size_t(i)]);
        EXPECT_EQ(faq_filter::filter(list, QString::fromLatin1(row.search), QString::fromLatin1(row.category)), want)
            << row.search << " / " << row.category;
    }
    // A category name the filter does not know lets a question pass instead of hiding it.
    EXPECT_TRUE(faq_filter::matchesCategory(QStringLiteral("anything"), QStringLiteral("Elsewhere")));
    // Case does not matter, and a word within a longer text is enough: "My players" gives team.
    // Text without a known word and a missing question both fall back to help.
    const std::pair<const char*, const char*> icons[] = {{"Getting STARTED", "start"}, {"My players", "team"}, {"Contact", "support"},
                                                         {"A metric", "feature"},      {"Billing", "help"},     {nullptr, "help"}};
    for (const auto& [q, kind] : icons)
        EXPECT_EQ(faq_filter::iconKind(q ? std::optional<QString>(QString::fromLatin1(q)) : std::nullopt), QString::fromLatin1(kind));
}

TEST(ChatSupportEntries, LinksOfEachCard) {
    // Made-up contact values keep the expected links independent of the app's configuration. Order
    // is part of the check, as the page test below picks cards by position: card 6, counted from
    // 0, is the bug report.
    const QList<ChatSupport::Entry> list = ChatSupport::entries(QStringLiteral("help@x.test"), QStringLiteral("https://www.x.test"));
    QStringList got;
    for (const ChatSupport::Entry& e : list) got << e.section + " | " + e.title + " | " + e.second + " | " + e.url;
    EXPECT_EQ(got, QStringList({
                       "Contact Us | Email Support | help@x.test | mailto:help@x.test",
                       "Contact Us | Business Inquiries | help@x.test | mailto:help@x.test?subject=Business%20Inquiry",
                       "Contact Us | Website | www.x.test | https://www.x.test",
                       "Resources | FAQ | Frequently Asked Questions | https://www.x.test/faq",
                       "Resources | Documentation | User Guides & Tutorials | https://www.x.test/docs",
                       "Feedback | Feature Request | Suggest new features | mailto:help@x.test?subject=Feature%20Request",
                       "Feedback | Report a Bug | Found an issue? | mailto:help@x.test?subject=Bug%20Report",
                   }));
}

TEST_F(SupportPagesTest, SupportCardsOpenTheirLinksAndSayWhenTheyCannot) {
    auto* page = showPage(new ChatSupport);
    EXPECT_TRUE(page->footer().contains(QString::number(QDate::currentDate().year())));
    snapshotsBothSizes(QStringLiteral("support_page"));
    click(page->cards()[6]);
    ASSERT_TRUE(waitUntil([&] { return launcher.launched.size() == 1; }, 5000));
    // The fully encoded form keeps %20; the default form of toString() would turn it into a space
    // and the comparison would fail.
    EXPECT_EQ(launcher.launched[0].toString(QUrl::FullyEncoded), "mailto:" + legal_pages::supportEmail() + "?subject=Bug%20Report");
    // Checked before the refused launch, so that the message awaited below can come only from that
    // one.
    EXPECT_EQ(snack(page), QString());
    launcher.result = false;
    click(page->cards()[0]);
    ASSERT_TRUE(waitUntil([&] { return !snack(page).isEmpty(); }, 5000));
    EXPECT_EQ(snack(page), "Couldn't open that link. Please contact " + legal_pages::supportEmail() + ".");
}

// The steps build on each other: TEAM stays in the search field while the chips change. It keeps
// the first and third seeded questions, as the GPS one has the word in neither its question nor
// its answer.
TEST_F(SupportPagesTest, HelpCenterSearchesFiltersOpensAndLeadsToSupport) {
    seedFaq();
    signInAs(QStringLiteral("faq@example.com"), QStringLiteral("Ada Moss"));
    auto* page = showPage(new FaqPage(container));
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 3; }, 10000));
    EXPECT_EQ(page->noticeTitle(), QString());
    snapshotsBothSizes(QStringLiteral("faq_page"));

    QTest::keyClicks(page->search()->editor(), QStringLiteral("TEAM"));
    test::settle(2);
    EXPECT_EQ(questions(page), QStringList({"How do I set up my first team?", "Who can see my team's sessions?"}));
    click(page->chips()[1]); // Getting Started
    EXPECT_EQ(questions(page), QStringList({"How do I set up my first team?"}));
    click(page->chips()[4]); // Support
    EXPECT_EQ(page->noticeTitle(), "No results found");
    EXPECT_FALSE(page->contactButton()->isVisible());
    // Back to the first chip with TEAM still searched leaves two rows: row 0 with two answers, row
    // 1 with none. The steps below rely on that.
    click(page->chips()[0]);

    // A click on a question opens its answers; a question without any says so.
    QTreeView* tree = page->list();
    // Taken after the last filter change, because a QModelIndex is not persistent and may go stale
    // when rows change.
    const QModelIndex first = page->model()->index(0, 0);
    // visualRect() is in viewport coordinates, and the viewport receives the tree's mouse events,
    // so the click is sent there.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(first).center());
    test::settle(3);
    EXPECT_TRUE(tree->isExpanded(first));
    EXPECT_EQ(page->model()->rowCount(first), 2);
    const QModelIndex second = page->model()->index(1, 0);
    tree->setExpanded(second, true);
    EXPECT_EQ(page->model()->index(0, 0, second).data().toString(), "No answer available");
    snapshotsBothSizes(QStringLiteral("faq_page_open"));

    click(page->contactButton());
    EXPECT_EQ(navigator.pushed, QStringList{"/support"});
    page->search()->editor()->clear();
    test::settle(2);
    EXPECT_EQ(page->model()->rowCount(), 3);
}

// Nothing is seeded, so a successful load yields an empty list and its own notice. Each wait
// accepts whatever title appears, so a wrong one fails in the comparison, with its text shown,
// instead of timing out.
TEST_F(SupportPagesTest, HelpCenterNoticesForNoQuestionsAndFailure) {
    signInAs(QStringLiteral("faq@example.com"), QStringLiteral("Ada Moss"));
    auto* page = showPage(new FaqPage(container));
    ASSERT_TRUE(waitUntil([&] { return !page->noticeTitle().isEmpty(); }, 10000));
    EXPECT_EQ(page->noticeTitle(), "No FAQs available");
    EXPECT_FALSE(page->contactButton()->isVisible());
    window.reset();
    // A backend that is gone: the failure notice, without its text.
    server->stop();
    // Drops the empty result of the first load; kept, it could give the new page the notice for no
    // questions instead of the failure.
    container.invalidate(faqProvider);
    auto* failed = showPage(new FaqPage(container));
    ASSERT_TRUE(waitUntil([&] { return !failed->noticeTitle().isEmpty(); }, 20000));
    EXPECT_EQ(failed->noticeTitle(), "Unable to load FAQs");
    snapshotsBothSizes(QStringLiteral("faq_page_failed"));
}

} // namespace
} // namespace kv
