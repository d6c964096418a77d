/*
 * Runs the glossary page in a window of a chosen width, drives it with key presses, mouse clicks
 * and resizes, and reads the outcome back from the page's getters and its labels. The fixture ties
 * one provider container to one page, so a test can follow a choice from the screen into the
 * shared state and across a change of layout. Input is followed by a short settling of the event
 * loop, because the page may rebuild its widgets in response. Pointers found before such a step
 * should be looked up again after it.
 */
#include "app/pages/metrics/metrics_glossary_page.h"

#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/components/kv_search_input.h"
#include "app/design_system/overlay_host.h"
#include "app/providers/metrics_glossary/metrics_glossary_provider.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Judges visibility relative to the window, so labels in a hidden branch are left out while those
// merely scrolled out of view still count.
QStringList labelTexts(const QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<KvLabel*>())
        if (l->isVisibleTo(root->window())) out << l->text();
    return out;
}

// The member order matters: the page takes a reference to container, so container is built first,
// and being destroyed in reverse order it also outlives window.
struct GlossaryWindow {
    explicit GlossaryWindow(int w, int h = 800) : page(new MetricsGlossaryPage(container)), window(page, w, h) {
        container.attachTo(window.window.get());
    }
    void resize(int w) {
        // The height goes back to 800 whatever height the constructor was given.
        window.window->resize(w, 800);
        test::settle(3);
    }
    void type(const QString& text) {
        QLineEdit* edit = page->searchInput()->editor();
        edit->setFocus();
        // Selecting everything first makes the keystrokes replace the earlier search instead of
        // adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        test::settle(2);
    }
    ProviderContainer container;
    MetricsGlossaryPage* page;
    test::PageWindow window;
};

TEST(MetricsGlossaryPage, LayoutByWidthAndChipCounts) {
    GlossaryWindow w(1400);
    // These widths sit on both sides of the two thresholds: 599 against 600, and 899 against 900.
    for (const auto& [width, layout] : {std::pair{599, MetricsGlossaryPage::Layout::mobile}, std::pair{600, MetricsGlossaryPage::Layout::tablet},
                                        std::pair{899, MetricsGlossaryPage::Layout::tablet}, std::pair{900, MetricsGlossaryPage::Layout::desktop}}) {
        w.resize(width);
        EXPECT_EQ(w.page->currentLayout(), layout) << width;
        EXPECT_EQ(w.page->shownKeys().size(), 53) << width;
    }
    QStringList chips;
    for (KvButtonBase* c : w.page->categoryChips()) chips << c->accessibleName();
    // The six counts add up to 53, the number of entries shown without a filter.
    EXPECT_EQ(chips, (QStringList{"Distance 18", "Speed 3", "Acceleration 7", "Intensity 14", "Load 8", "Quality 3"}));
    w.type(QStringLiteral("sprint"));
    chips.clear();
    for (KvButtonBase* c : w.page->categoryChips()) chips << c->accessibleName();
    EXPECT_EQ(chips.first(), QStringLiteral("Distance 18")); // counts ignore the search
}

TEST(MetricsGlossaryPage, NoMatchThenClearFiltersAndTheKeptDetail) {
    GlossaryWindow w(1400, 900);
    EXPECT_TRUE(labelTexts(w.page).contains(QStringLiteral("Select a metric")));
    w.page->activate(QStringLiteral("total_distance_m"));
    test::settle(2);
    EXPECT_EQ(w.page->detailKey(), QStringLiteral("total_distance_m"));
    // Reads the panel's labels alone, so a text in the list beside it cannot satisfy the checks
    // below.
    const QStringList detail = labelTexts(w.page->findChild<MetricDetailPanel*>());
    for (const char* expected : {"Training: 4-8km, Match: 8-12km for field players", "Light session", "< 3000.0", "High volume", "> 10000.0",
                                 "Why It Matters", "How to Interpret"})
        EXPECT_TRUE(detail.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(detail.contains(QStringLiteral("Typical range")));
    QStringList related;
    for (auto* c : w.page->findChild<MetricDetailPanel*>()->findChildren<QWidget*>())
        if (c->objectName().startsWith(QStringLiteral("chip:"))) related << c->objectName().mid(5);
    // The chips are recognised by object name; mid(5) above cuts the five characters of "chip:"
    // and leaves the label.
    for (const char* chip : {"Distance Per Min", "Hmld Distance M", "Activity Distance 2ms"}) EXPECT_TRUE(related.contains(QLatin1String(chip))) << chip;
    w.window.snapshots(QStringLiteral("metrics_glossary_desktop_1400x900"));

    w.type(QStringLiteral("zzzz nothing"));
    EXPECT_TRUE(w.page->shownKeys().isEmpty());
    EXPECT_EQ(w.page->detailKey(), QStringLiteral("total_distance_m")); // the detail stays
    const QStringList empty = labelTexts(w.page);
    EXPECT_TRUE(empty.contains(QStringLiteral("No metrics found")));
    EXPECT_TRUE(empty.contains(QStringLiteral("Try adjusting your search or filters")));
    auto* clearFilters = w.page->findChild<KvButtonBase*>(QStringLiteral("clearFiltersButton"));
    // An assertion that ends the test, since the pointer is clicked next.
    ASSERT_NE(clearFilters, nullptr);
    EXPECT_TRUE(w.page->clearAction()->isVisible());
    QTest::mouseClick(clearFilters, Qt::LeftButton);
    test::settle(2);
    EXPECT_EQ(w.page->shownKeys().size(), 53);
    EXPECT_TRUE(w.page->searchInput()->text().isEmpty());
    EXPECT_TRUE(w.page->detailKey().isEmpty()); // clearing also forgets the entry
    EXPECT_FALSE(w.page->clearAction()->isVisible());

    // A category chip twice: on, then off.
    QTest::mouseClick(w.page->categoryChips()[1], Qt::LeftButton);
    test::settle(2);
    // Index 1 is the Speed chip, whose count of 3 must match the filtered list.
    EXPECT_EQ(w.page->shownKeys().size(), 3);
    QTest::mouseClick(w.page->categoryChips()[1], Qt::LeftButton);
    test::settle(2);
    EXPECT_EQ(w.page->shownKeys().size(), 53);
}

TEST(MetricsGlossaryPage, TabletSheetLeavesTheChoiceAndMobileCardsExpand) {
    GlossaryWindow w(800);
    ASSERT_EQ(w.page->currentLayout(), MetricsGlossaryPage::Layout::tablet);
    auto* card = w.page->findChild<KvButtonBase*>(QStringLiteral("entry:total_distance_m"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    test::settle(10);
    OverlayHost* host = OverlayHost::of(w.window.window.get());
    ASSERT_EQ(host->routes().size(), 1);
    // On a tablet the entry opens in a sheet without being stored as the selected metric, which is
    // why the wider layout below starts with no detail.
    EXPECT_FALSE(w.container.read(selectedMetricProvider).has_value());
    w.window.snapshots(QStringLiteral("metrics_glossary_tablet_sheet"), host->routes()[0]);
    QTest::mouseClick(host->routes()[0]->findChild<KvButtonBase*>(QStringLiteral("closeDetail")), Qt::LeftButton);
    // Polled, because the route may still be listed just after the click.
    ASSERT_TRUE(test::waitUntil([&] { return host->routes().isEmpty(); }));
    w.resize(1024);
    EXPECT_TRUE(w.page->detailKey().isEmpty());
    EXPECT_FALSE(w.page->clearAction()->isVisible());
    w.window.window->resize(1024, 768);
    test::settle(3);
    w.window.snapshots(QStringLiteral("metrics_glossary_desktop_1024x768"));

    w.resize(500);
    // Here the named widget is a container with the tappable header inside it, whereas the tablet
    // card above is itself the button.
    auto* mobile = w.page->findChild<QWidget*>(QStringLiteral("entry:jump_count"));
    ASSERT_NE(mobile, nullptr);
    auto* header = mobile->findChild<KvButtonBase*>();
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton);
    test::settle(2);
    EXPECT_TRUE(labelTexts(mobile).contains(QStringLiteral("Why It Matters")));
    // findChildren compares the whole name, so this looks for a chip with an empty label, not for
    // chips in general.
    EXPECT_TRUE(mobile->findChildren<QWidget*>(QStringLiteral("chip:")).isEmpty()); // jump_count has no unit
}

TEST(MetricsGlossaryPage, LabelRules) {
    EXPECT_EQ(glossaryRelatedLabel(QStringLiteral("above_90_percent_max")), QStringLiteral("Above 90 Percent Max"));
    // A part that begins with a digit keeps its letters as they are: "2ms" stays "2ms".
    EXPECT_EQ(glossaryRelatedLabel(QStringLiteral("activity_distance_2ms")), QStringLiteral("Activity Distance 2ms"));
    EXPECT_EQ(glossaryRangeValue(3000), QStringLiteral("3000.0"));
    EXPECT_EQ(glossaryRangeValue(7.5), QStringLiteral("7.5"));
}

} // namespace
} // namespace kv
