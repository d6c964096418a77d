/*
 * Checks the frame the analytics cards share: hiding by metric key, the basic and advanced
 * densities, the two-column grid and the metric information sheet. FrameRows builds the same four
 * widgets, keyed and unkeyed, for the visibility and keyboard tests. The grid tests work with
 * fixed sizes and let pending events run before reading geometry. Visibility and positions are
 * read from widgets placed in an AnalyticsWindow, since they depend on the parents and layouts
 * around them.
 */
#include "app/components/analytics/analytics_metric_card.h"
#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/analytics_test_support.h"
#include "app/components/analytics/metric_info_sheet.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/kv_label.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

namespace kv {
namespace {

using test::AnalyticsWindow;

// A scope (or a plain holder when `scoped` is false) with a keyed and a keyless row and chip.
struct FrameRows {
    // The widgets are placed in the column before the body enters the window, so a scope meets
    // them already in its tree. Without a scope the `scope` pointer stays null and must not be
    // used by the test.
    FrameRows(AnalyticsWindow& w, bool scoped, VisibleMetricsScope::Keys keys) {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        keyedRow = new MetricRow(QStringLiteral("Total Distance"), QStringLiteral("5.20 km"), QStringLiteral("total_distance_m"));
        plainRow = new MetricRow(QStringLiteral("Ball in Play"), QStringLiteral("No"));
        keyedChip = new MetricValueChip(QStringLiteral("Total"), QStringLiteral("5.20 km"), {.metricKey = QStringLiteral("total_distance_m")});
        plainChip = new MetricValueChip(QStringLiteral("Other"), QStringLiteral("3"));
        for (QWidget* x : {static_cast<QWidget*>(keyedRow), static_cast<QWidget*>(plainRow), static_cast<QWidget*>(keyedChip),
                           static_cast<QWidget*>(plainChip)})
            column->addWidget(x);
        if (scoped) {
            scope = new VisibleMetricsScope(std::move(keys), body);
            w.window.add(scope);
        } else {
            w.window.add(body);
        }
    }
    MetricRow* keyedRow;
    MetricRow* plainRow;
    MetricValueChip* keyedChip;
    MetricValueChip* plainChip;
    VisibleMetricsScope* scope = nullptr;
};

TEST(AnalyticsFrame, VisibleKeysHideKeyedRowsAndChipsOnly) {
    // Returns a set even for an empty list. That differs from a null pointer: an empty set hides
    // every keyed widget, a null one restricts nothing.
    const auto keys = [](std::initializer_list<const char*> ks) {
        auto s = std::make_shared<QSet<QString>>();
        for (const char* k : ks) s->insert(QLatin1String(k));
        return VisibleMetricsScope::Keys(s);
    };
    const struct {
        const char* what;
        bool scoped;
        VisibleMetricsScope::Keys keys;
        bool keyedShown;
    } cases[] = {
        {"no scope", false, nullptr, true},
        {"a scope without a set", true, nullptr, true},
        {"an empty set", true, keys({}), false},
        {"the key in the set", true, keys({"total_distance_m"}), true},
        {"keys compare exactly", true, keys({"Total_Distance_M"}), false},
    };
    for (const auto& c : cases) {
        AnalyticsWindow w;
        FrameRows rows(w, c.scoped, c.keys);
        EXPECT_EQ(rows.keyedRow->isVisible(), c.keyedShown) << c.what;
        EXPECT_EQ(rows.keyedChip->isVisible(), c.keyedShown) << c.what;
        EXPECT_TRUE(rows.plainRow->isVisible()) << c.what;
        EXPECT_TRUE(rows.plainChip->isVisible()) << c.what;
        if (!c.keyedShown) { // no space left
            // The keyed row is first in the column. When it is hidden, the plain row must move up
            // to the top margin, so these rows give up their place, unlike the tiles of the
            // distance card.
            EXPECT_EQ(rows.plainRow->y(), rows.keyedRow->parentWidget()->layout()->contentsMargins().top()) << c.what;
        }
    }
    // The information icon depends on having a key, not on being inside a scope.
    AnalyticsWindow w;
    FrameRows rows(w, false, nullptr);
    EXPECT_NE(rows.keyedRow->infoButton(), nullptr);
    EXPECT_EQ(rows.plainRow->infoButton(), nullptr);
    EXPECT_TRUE(rows.keyedChip->hasInfoIcon());
    EXPECT_FALSE(rows.plainChip->hasInfoIcon());
}

// The scope compares the set by object and not by contents. Whoever changes the visible keys has
// to pass a new set, because editing the shared one goes unnoticed until then.
TEST(AnalyticsFrame, ANewSetObjectRepaintsTheDependantsTheSameObjectDoesNot) {
    AnalyticsWindow w;
    auto keys = std::make_shared<QSet<QString>>(QSet<QString>{QStringLiteral("total_distance_m")});
    FrameRows rows(w, true, keys);
    QSignalSpy notified(rows.scope, &VisibleMetricsScope::visibleKeysChanged);
    ASSERT_TRUE(rows.keyedRow->isVisible());

    // Changed in place and set again: nothing is told, the row stays.
    keys->clear();
    rows.scope->setVisibleKeys(keys);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(rows.keyedRow->visibility()->rebuilds(), 0);
    EXPECT_TRUE(rows.keyedRow->isVisible());

    // A new object with the same (now empty) keys: the dependants follow it.
    rows.scope->setVisibleKeys(std::make_shared<QSet<QString>>(*keys));
    EXPECT_EQ(notified.count(), 1);
    // One change leads to a single rebuild of the row. The counter would reveal repeated work that
    // the final visibility alone doesn't show.
    EXPECT_EQ(rows.keyedRow->visibility()->rebuilds(), 1);
    EXPECT_FALSE(rows.keyedRow->isVisible());
    EXPECT_FALSE(rows.keyedChip->isVisible());

    rows.scope->setVisibleKeys(nullptr); // no restriction again
    EXPECT_TRUE(rows.keyedRow->isVisible());
    EXPECT_TRUE(rows.keyedChip->isVisible());
}

TEST(AnalyticsFrame, DensityDecidesTheDetailAndTheBadgeKeepsItsCase) {
    AnalyticsWindow w;
    auto* summary = new QWidget;
    // Gives the empty widget some height, so that the position check further down compares two
    // real areas.
    summary->setMinimumHeight(20);
    auto* detail = new QWidget;
    detail->setMinimumHeight(20);
    auto* card = w.window.add(new AnalyticsMetricCard(
        w.container, {QStringLiteral("Load & Recovery"), KvIcon::material(MaterialIcons::info), KvColor::green, QStringLiteral("Beta v2")},
        summary, detail));
    // The title is upper-cased for display, while the badge text keeps the case it was given.
    EXPECT_EQ(card->findChild<KvLabel*>(QStringLiteral("cardTitle"))->text(), QStringLiteral("LOAD & RECOVERY"));
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("cardBadge"))->accessibleName(), QStringLiteral("Beta v2"));

    // No density has been set yet: the window starts in a state where only the summary shows, and
    // the divider goes with the detail.
    EXPECT_TRUE(summary->isVisible());
    EXPECT_FALSE(detail->isVisible());
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("cardDivider"))->isVisible());
    w.setDensity(AnalyticsDensity::advanced);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(detail->isVisible());
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("cardDivider"))->isVisible());
    EXPECT_GT(detail->y(), summary->geometry().bottom());
    // Switching back hides the detail again, so the density is followed both ways on a card that
    // already exists.
    w.setDensity(AnalyticsDensity::basic);
    EXPECT_FALSE(detail->isVisible());
}

TEST(AnalyticsFrame, GridsTakeTheirChildrenTwoByTwo) {
    AnalyticsWindow w;
    // No child, a single one and an odd number. (n + 1) / 2 rounds up, giving 0, 1 and 2 rows.
    for (int n : {0, 1, 3}) {
        QList<QWidget*> children;
        for (int i = 0; i < n; ++i) {
            auto* c = new QWidget;
            c->setMinimumHeight(40);
            children.push_back(c);
        }
        auto* grid = w.window.add(new AnalyticsTwoColumnGrid(children));
        // 816 is two columns of 400 and a gap of 16, so the second column starts at x = 416.
        grid->setFixedWidth(816);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->rowCount(), (n + 1) / 2) << n;
        if (n == 0) {
            EXPECT_EQ(grid->height(), 0);
        } else {
            EXPECT_EQ(children[0]->width(), 400) << n; // half of the width less the gap
        }
        // The odd last child keeps the width of one column and starts at the left, 16 below the
        // first row; it isn't stretched across both.
        if (n == 3) {
            EXPECT_EQ(children[1]->x(), 416);
            EXPECT_EQ(children[2]->x(), 0);
            EXPECT_EQ(children[2]->width(), 400);
            EXPECT_EQ(children[2]->y(), children[0]->height() + 16);
        }
        delete grid;
    }
}

// A card whose height for its width comes out below its minimum (as a card of wrapped texts over
// fixed-height rows can): its row is laid out at the minimum, never under it.
class ShortForWidth : public QWidget {
public:
    // Both heights are fixed by the test and the width is ignored, so a case can state a
    // contradiction that would be hard to get from real texts.
    explicit ShortForWidth(int forWidth, int minimum) : forWidth_(forWidth), minimum_(minimum) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return forWidth_; }
    QSize sizeHint() const override { return {100, forWidth_}; }
    QSize minimumSizeHint() const override { return {100, minimum_}; }

private:
    int forWidth_, minimum_;
};

TEST(AnalyticsFrame, AGridRowIsAtLeastItsTallestCardsMinimum) {
    AnalyticsWindow w;
    // Each card gets the larger of its two heights and isn't stretched to its neighbour's. In the
    // first case the left card is max(635, 641) = 641 while the right one stays at 200.
    const struct {
        int leftForWidth, leftMinimum, rightForWidth, rightMinimum, leftHeight, rightHeight;
    } cases[] = {
        {635, 641, 200, 200, 641, 200}, // under its minimum: the minimum
        {700, 641, 200, 200, 700, 200}, // above it: its height for the width
        {300, 320, 500, 520, 320, 520}, // the taller card makes the row
    };
    for (const auto& c : cases) {
        auto* left = new ShortForWidth(c.leftForWidth, c.leftMinimum);
        auto* right = new ShortForWidth(c.rightForWidth, c.rightMinimum);
        auto* under = new ShortForWidth(50, 50);
        auto* grid = w.window.add(new AnalyticsTwoColumnGrid({left, right, under}));
        grid->setFixedWidth(816);
        QCoreApplication::processEvents();
        EXPECT_EQ(left->height(), c.leftHeight) << c.leftForWidth;
        EXPECT_EQ(right->height(), c.rightHeight) << c.leftForWidth;
        EXPECT_EQ(left->y(), 0);
        // The next row starts below the taller card: in the first case at 641 + 16 = 657.
        EXPECT_EQ(under->y(), std::max(c.leftHeight, c.rightHeight) + 16) << c.leftForWidth;
        // The grid's own height must cover its last row. bottom() is the last pixel inside, hence
        // the + 1: 657 + 50 = 707 in the first case. A smaller answer would let a parent cut the
        // row off.
        EXPECT_GE(grid->heightForWidth(816), under->geometry().bottom() + 1) << c.leftForWidth;
        delete grid;
    }
}

TEST(AnalyticsFrame, KeyedChipsAndIconsOpenTheSheetFromTheKeyboard) {
    AnalyticsWindow w;
    FrameRows rows(w, false, nullptr);
    // A chip without a key has nothing to explain, so it takes no focus and a click opens no
    // sheet.
    EXPECT_EQ(rows.plainChip->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(rows.plainChip, Qt::LeftButton);
    EXPECT_TRUE(w.routes().isEmpty());

    rows.keyedChip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows.keyedChip, Qt::Key_Space);
    // Stops the test before routes()[0] is read if the key press opened nothing.
    ASSERT_EQ(w.routes().size(), 1);
    auto* sheet = w.routes()[0]->findChild<MetricInfoSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->definition().key, QStringLiteral("total_distance_m"));
    QTest::keyClick(w.routes()[0], Qt::Key_Escape);
    // Closing may take some time, so the test waits for it. Otherwise the count of 1 at the end
    // could come from the first sheet and not from the row's button.
    ASSERT_TRUE(test::waitUntil([&] { return w.routes().isEmpty(); }));

    rows.keyedRow->infoButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows.keyedRow->infoButton(), Qt::Key_Return);
    EXPECT_EQ(w.routes().size(), 1);
}

} // namespace
} // namespace kv
