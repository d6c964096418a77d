// The peer benchmarks page and its dialogs against the local backend, signed in as an
// administrator.
#include "app/pages/admin/peer_benchmarks_page.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_dropdown_field.h"
#include "app/components/kv_form_field.h"
#include "app/components/kv_label.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/providers/admin/peer_benchmarks_provider.h"
#include "app/services/service_test_support.h"
#include "app/pages/admin/admin_page_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using test::waitUntil;

// Fixed ids let a test find the same seeded row in the database and in the page's model.
const std::string kPageAdminRow = "8a000000-0000-4000-8000-0000000000a2";
const std::string kPageObservedRow = "8b000000-0000-4000-8000-0000000000b2";

// Searches every widget of the application by object name, so a test needs no pointer from the
// page. A hidden dialog counts as absent, which is why tests poll this for both opening and
// closing. The cast is unchecked: the name must belong to a KvDialog.
KvDialog* benchDialog(const char* name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return static_cast<KvDialog*>(w);
    return nullptr;
}

// The entry of a field whose shown text becomes `label` (the fields do not list their entries).
int benchIndexOf(KvDropdownField* field, const QString& label) {
    // The search works by changing the field's own value, so the old one, possibly none, is put
    // back on both ways out.
    const std::optional<int> before = field->value();
    // The number of entries is not known here, so 64 is the limit: a label at index 64 or later
    // gives -1. The first match wins.
    for (int i = 0; i < 64; ++i) {
        field->setValue(i);
        if (field->shownText() == label) {
            field->setValue(before);
            return i;
        }
    }
    field->setValue(before);
    return -1;
}

TEST(PeerBenchmarkTextsTest, DetailsSportsAndGrains) {
    PeerBenchmarkRow r;
    r.metricKey = QStringLiteral("max_speed_ms");
    r.position = QStringLiteral("Midfielder");
    r.mean = 8;
    r.p50 = 7.5;
    // The row has no P90, hence the dash; whole numbers carry no decimals.
    EXPECT_EQ(peerBenchmarkDetails(r), QStringLiteral("Midfielder  ·  Top speed  ·  mean 8  ·  p50 7.5  ·  p90 —"));
    EXPECT_EQ(peerBenchmarkSports(nullptr), (QStringList{QStringLiteral("rugby"), QStringLiteral("football"), QStringLiteral("soccer")}));
    // A given list replaces the three fallback sports. "Soccer" comes back in lower case and the
    // option with an empty first value is dropped, leaving one entry.
    const std::vector<SportOptionModel> options = {{QStringLiteral("Soccer"), QStringLiteral("Soccer")}, {QString(), QStringLiteral("None")}};
    EXPECT_EQ(peerBenchmarkSports(&options), QStringList{QStringLiteral("soccer")});
    PeerBenchmarksState s;
    // The copy keeps the position and adds a group, so both rows carry "Midfielder", yet it is
    // expected once among the grains.
    PeerBenchmarkRow g = r;
    g.positionGroup = QStringLiteral("Midfielders");
    s.rows = {r, g};
    EXPECT_EQ(peerBenchmarkGrains(s), (QStringList{QStringLiteral("all"), QStringLiteral("global"), QStringLiteral("group:Midfielders"),
                                                   QStringLiteral("pos:Midfielder")}));
}

class PeerBenchmarksPageTest : public test::AdminPageTest {
protected:
    // The rows are stored before any page is opened, so the first load of soccer and U16 already
    // finds them.
    void SetUp() override {
        AdminPageTest::SetUp();
        // The categories the choices need.
        insertRow("playing_categories", {{"code", "U16"}, {"label", "Under 16"}, {"sort_order", 1}, {"is_active", true}});
        insertRow("playing_categories", {{"code", "Senior"}, {"label", "Senior"}, {"sort_order", 2}, {"is_active", true}});
        // P90 is left out on purpose: the details text must show a dash for it.
        insertRow("position_age_benchmarks", {{"id", kPageAdminRow}, {"sport", "soccer"}, {"category", "U16"}, {"metric_key", "max_speed_ms"},
                                              {"position", "Midfielder"}, {"mean", 8}, {"p50", 7.5}, {"source", "admin"}});
        // This row differs from the other in each way the tests need: a group instead of a
        // position, another metric, and the source "observed", which takes away the delete button.
        insertRow("position_age_benchmarks", {{"id", kPageObservedRow}, {"sport", "soccer"}, {"category", "U16"}, {"metric_key", "total_distance_m"},
                                              {"position_group", "Defenders"}, {"mean", 8100}, {"p50", 8000}, {"p90", 9300.4},
                                              {"source", "observed"}, {"sample_size", 30}, {"competition_year", 2026}});
        signInAda(false);
    }
    // Reads the state from the container rather than from the page, so a test can compare what is
    // held with what is shown.
    const PeerBenchmarksState& state() { return container->read(peerBenchmarksProvider); }
    // Waits for the load to end, then lets the widgets catch up. ASSERT_TRUE needs a function that
    // returns void, and a timeout here ends only this helper, not the calling test.
    void settled() {
        ASSERT_TRUE(waitUntil([this] { return !state().isLoading; }, 10000));
        test::settle(8);
    }
    // Container and navigator are tied to the window before the first wait. Use the returned
    // pointer only until `window` is reset or replaced by another call.
    PeerBenchmarksPage* open(int w = 1400, int h = 900) {
        auto* page = new PeerBenchmarksPage(*container);
        window = std::make_unique<test::PageWindow>(page, w, h);
        container->attachTo(window->window.get());
        KvNavigator::registerFor(window->window.get(), &navigator);
        settled();
        return page;
    }
    // Soccer, U16 through the filters.
    void chooseSoccerU16(PeerBenchmarksPage* page) {
        // The sport goes first and its load is awaited, so that the index of "U16" is looked up in
        // the entries the category field has afterwards.
        page->sportField()->choose(benchIndexOf(page->sportField(), QStringLiteral("Soccer")));
        settled();
        page->categoryField()->choose(benchIndexOf(page->categoryField(), QStringLiteral("U16")));
        settled();
    }
    // Looks only through the rows shown, so -1 means filtered out as well as deleted. Look the
    // index up again after a filter change or a reload, since positions may shift.
    int rowOf(PeerBenchmarksPage* page, const std::string& id) {
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->row(i).id.toStdString() == id) return i;
        return -1;
    }
    // visualRect gives viewport coordinates, which is why the clicks are sent to the list's
    // viewport and not to the list.
    QRect rectOf(PeerBenchmarksPage* page, int row) { return page->list()->visualRect(page->model()->index(row)); }
    test::RecordingNavigator navigator{true};
};

// Goes from the empty starting filters to both seeded rows, narrows them to none, then edits the
// observed row and follows the change into the database and back to the page.
TEST_F(PeerBenchmarksPageTest, TheFiltersChooseTheRowsAndAnObservedRowHasNoDelete) {
    PeerBenchmarksPage* page = open();
    // The page starts on rugby and Amateur, while both seeded rows are soccer and U16, so nothing
    // matches.
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_EQ(page->sportField()->shownText(), "Rugby"); // the stored "rugby" in words
    EXPECT_EQ(page->categoryField()->shownText(), "Amateur"); // kept selectable though not offered
    chooseSoccerU16(page);
    ASSERT_EQ(page->model()->rowCount(), 2);
    EXPECT_FALSE(page->emptyLabel()->isVisible());
    EXPECT_EQ(peerBenchmarkDetails(page->model()->row(rowOf(page, kPageAdminRow))), "Midfielder  ·  Top speed  ·  mean 8  ·  p50 7.5  ·  p90 —");
    window->snapshots(QStringLiteral("admin_benchmarks_1400x900"));
    // The grain lists the group's rows; a sport change resets it and keeps the metric.
    page->grainField()->choose(benchIndexOf(page->grainField(), QStringLiteral("Defenders")));
    test::settle(3);
    // The field shows the bare name, but the state keeps the prefix that tells a group from a
    // position.
    EXPECT_EQ(state().grain, "group:Defenders");
    EXPECT_EQ(page->model()->rowCount(), 1);
    // The filters combine: the Defenders row holds the total distance, so asking for top speed as
    // well leaves no row.
    page->metricField()->choose(benchIndexOf(page->metricField(), QStringLiteral("Top speed")));
    test::settle(3);
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    window->window->resize(1024, 768);
    test::settle(5);
    window->snapshots(QStringLiteral("admin_benchmarks_empty_1024x768"));
    // Entry 0 lifts the filter in either field. Both must be lifted before the observed row can be
    // found and clicked below.
    page->metricField()->choose(0);
    page->grainField()->choose(0);
    test::settle(3);
    // A click where an admin row's delete sits opens the edit dialog on an observed row.
    const int observed = rowOf(page, kPageObservedRow);
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, PeerBenchmarkDelegate::deleteRect(rectOf(page, observed)).center());
    ASSERT_TRUE(waitUntil([] { return benchDialog("editBenchmarkDialog") != nullptr; }));
    // Checked only once the edit dialog is up, when the click has certainly been handled; earlier,
    // the absence would prove nothing.
    EXPECT_FALSE(benchDialog("deleteBenchmarkDialog"));
    KvDialog* edit = benchDialog("editBenchmarkDialog");
    // The edit field shows one decimal even for a whole number, so the stored 8100 reads "8100.0".
    EXPECT_EQ(edit->findChild<KvFormField*>(QStringLiteral("benchMean"))->text(), "8100.0");
    EXPECT_EQ(edit->findChild<KvFormField*>(QStringLiteral("benchP90"))->text(), "9300.4");
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_benchmarks_edit_1024x768"), edit);
    // Saved, the observed row is an admin row; an emptied field is no value.
    auto* p50 = edit->findChild<KvFormField*>(QStringLiteral("benchP50"))->findChild<QLineEdit*>();
    // Mean and P90 keep 8100 and 9300.4, which still pass the check that P90 is not below the
    // mean.
    p50->clear();
    QTest::mouseClick(edit->primaryButton(), Qt::LeftButton);
    // The click only starts the save, so the database is polled first; the page is checked after
    // its own reload has settled.
    ASSERT_TRUE(waitUntil([this] { return adminRow("position_age_benchmarks", kPageObservedRow, "source")["source"] == "admin"; }, 10000));
    EXPECT_TRUE(adminRow("position_age_benchmarks", kPageObservedRow, "p50")["p50"].is_null());
    settled();
    EXPECT_EQ(page->model()->row(rowOf(page, kPageObservedRow)).source, "admin");
}

// Follows one default through its life: added, refused as a duplicate, used as the filter and
// deleted. Each part relies on the row left by the one before.
TEST_F(PeerBenchmarksPageTest, AnAddedDefaultIsAnAdminRowThatCanBeDeleted) {
    PeerBenchmarksPage* page = open();
    chooseSoccerU16(page);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return benchDialog("addBenchmarkDialog") != nullptr; }));
    KvDialog* add = benchDialog("addBenchmarkDialog");
    // `add` is captured by reference, so after it is reassigned the same lambda searches the
    // second dialog.
    auto field = [&add](const char* name) { return add->findChild<KvDropdownField*>(QString::fromLatin1(name)); };
    EXPECT_EQ(field("addSport")->shownText(), "Soccer");
    EXPECT_EQ(field("addCategory")->shownText(), "U16");
    EXPECT_EQ(field("addGroup")->shownText(), "Global (none)");
    EXPECT_EQ(field("addMetric")->shownText(), "Top speed");
    field("addPosition")->choose(benchIndexOf(field("addPosition"), QStringLiteral("Forward")));
    test::settle(5);
    EXPECT_EQ(field("addPosition")->shownText(), "Forward");
    // The built-in group is not among the page's groups: the field stays on none.
    EXPECT_EQ(field("addGroup")->shownText(), "Global (none)");
    QTest::keyClicks(add->findChild<KvFormField*>(QStringLiteral("benchMean"))->findChild<QLineEdit*>(), QStringLiteral("7.9"));
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_benchmarks_add_1400x900"), add);
    QTest::mouseClick(add->primaryButton(), Qt::LeftButton);
    // No seeded row has the position Forward, so a count of one means that this save, and only
    // this save, stored a row.
    const Json where = {{"position", {{"_eq", "Forward"}}}};
    ASSERT_TRUE(waitUntil([&] { return adminRows("position_age_benchmarks", "id", where).size() == 1; }, 10000));
    const Json row = adminRows("position_age_benchmarks", "id source position_group mean metric_key", where)[0];
    EXPECT_EQ(row["source"], "admin");
    EXPECT_EQ(row["position_group"], "Forwards"); // inferred at save time
    EXPECT_EQ(row["mean"], 7.9);
    settled();
    const int added = rowOf(page, row["id"]);
    // rowOf gives -1 for a missing row, which must not reach row() below.
    ASSERT_GE(added, 0);
    EXPECT_EQ(page->model()->row(added).source, "admin");

    // The same default again: refused in the dialog, which keeps what was typed and names the row.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return benchDialog("addBenchmarkDialog") != nullptr; }));
    add = benchDialog("addBenchmarkDialog");
    field("addPosition")->choose(benchIndexOf(field("addPosition"), QStringLiteral("Forward")));
    test::settle(5);
    EXPECT_EQ(field("addGroup")->shownText(), "Forwards"); // now a group of the page
    QTest::keyClicks(add->findChild<KvFormField*>(QStringLiteral("benchMean"))->findChild<QLineEdit*>(), QStringLiteral("6.5"));
    QTest::mouseClick(add->primaryButton(), Qt::LeftButton);
    // A refusal gives no event to wait for, so the test lets things settle and then expects the
    // very same dialog, not a new one, to be open.
    test::settle(10);
    ASSERT_EQ(benchDialog("addBenchmarkDialog"), add);
    auto* problem = add->findChild<KvLabel*>(QStringLiteral("benchValueProblem"));
    EXPECT_TRUE(problem->isVisible());
    EXPECT_NE(problem->text().indexOf(QStringLiteral("Top speed for Forward (Default, admin)")), -1) << problem->text().toStdString();
    EXPECT_EQ(add->findChild<KvFormField*>(QStringLiteral("benchMean"))->text(), "6.5");
    // The count is still one: the refused default never reached the database.
    EXPECT_EQ(adminRows("position_age_benchmarks", "id", where).size(), 1u);
    QTest::mouseClick(add->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return benchDialog("addBenchmarkDialog") == nullptr; }));

    // Filtered on the position, then its only row deleted: the grain reads and filters as "All".
    page->grainField()->choose(benchIndexOf(page->grainField(), QStringLiteral("Forward")));
    test::settle(3);
    ASSERT_EQ(state().grain, "pos:Forward");

    // Delete, confirmed.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, PeerBenchmarkDelegate::deleteRect(rectOf(page, rowOf(page, row["id"]))).center());
    ASSERT_TRUE(waitUntil([] { return benchDialog("deleteBenchmarkDialog") != nullptr; }));
    KvDialog* confirm = benchDialog("deleteBenchmarkDialog");
    QTest::qWait(300);
    window->snapshots(QStringLiteral("admin_benchmarks_delete_1400x900"), confirm);
    QTest::mouseClick(confirm->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return adminRows("position_age_benchmarks", "id", where).empty(); }, 10000));
    settled();
    EXPECT_EQ(rowOf(page, row["id"]), -1);
    // "pos:Forward" was offered only because of the deleted row. Falling back to "all" brings the
    // two seeded rows into view again instead of an empty list.
    EXPECT_EQ(state().grain, "all");
    EXPECT_EQ(page->grainField()->shownText(), "All");
    EXPECT_EQ(page->model()->rowCount(), 2);
}

// Typed values are read as the desktop's locale reads numbers; a value that is no number, is
// negative or puts P90 below the mean is refused in the dialog and nothing is stored. Enter saves.
TEST_F(PeerBenchmarksPageTest, TheEditDialogRefusesBadValuesAndEnterSaves) {
    // A second metric with its own unit and range: counts run from 0 to 200, top speed from 0 to
    // 12 m/s. Stored before the page opens so that the first load includes it.
    const std::string accelerationsRow = "8a000000-0000-4000-8000-0000000000a3";
    insertRow("position_age_benchmarks", {{"id", accelerationsRow}, {"sport", "soccer"}, {"category", "U16"}, {"metric_key", "accelerations_3ms"},
                                          {"position", "Midfielder"}, {"mean", 40}, {"source", "admin"}});
    PeerBenchmarksPage* page = open();
    chooseSoccerU16(page);
    struct Case {
        // A reference, so the id must outlive the table; both ids used are declared before it.
        const std::string& row;
        const char* about; // the metric and its unit, as the dialog names them
        const char *mean, *p50, *p90;
        QLocale::Language language;
        const char* refusal; // none: saved
        // For a refused case this is the mean already stored, so it depends on the cases before
        // it.
        double storedMean;
    };
    const char* topSpeed = "Top speed (m/s)";
    // The order matters, as each save changes what later cases find. "8,1" is refused in English
    // and saved as 8.1 in German, then 8.6 replaces it. In the fourth case all three numbers are
    // within range, but a P90 of 7 lies below the mean of 9.
    const Case cases[] = {
        {kPageAdminRow, topSpeed, "seven", "", "", QLocale::English, "Mean: \u201Cseven\u201D is not a number.", 8},
        {kPageAdminRow, topSpeed, "8,1", "", "", QLocale::English, "Mean: \u201C8,1\u201D is not a number.", 8},
        {kPageAdminRow, topSpeed, "-1", "", "", QLocale::English, "Mean cannot be negative.", 8},
        {kPageAdminRow, topSpeed, "9", "8", "7", QLocale::English, "P90 cannot be below the mean.", 8},
        {kPageAdminRow, topSpeed, "8", "8", "999999999", QLocale::English, "P90 must be between 0 and 12 m/s.", 8},
        {kPageAdminRow, topSpeed, "8", "8", "100000", QLocale::English, "P90 must be between 0 and 12 m/s.", 8},
        {kPageAdminRow, topSpeed, "8,1", "7,5", "9,25", QLocale::German, nullptr, 8.1},
        {kPageAdminRow, topSpeed, "8.6", "8", "9.5", QLocale::English, nullptr, 8.6},
        {accelerationsRow, "Accelerations (count)", "50000", "", "", QLocale::English, "Mean must be between 0 and 200.", 40},
        {accelerationsRow, "Accelerations (count)", "45", "44", "70", QLocale::English, nullptr, 45},
    };
    // A default-constructed QLocale holds the current default. setDefault acts on the whole
    // process, so this copy is put back after the loop.
    const QLocale before;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.about) + " " + k.mean + " " + k.p50 + " " + k.p90);
        // Set before the dialog opens, so that it fills and reads its fields under the same
        // locale.
        QLocale::setDefault(QLocale(k.language));
        const int row = rowOf(page, k.row);
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, rectOf(page, row).center());
        ASSERT_TRUE(waitUntil([] { return benchDialog("editBenchmarkDialog") != nullptr; }));
        KvDialog* edit = benchDialog("editBenchmarkDialog");
        EXPECT_TRUE(edit->findChild<KvLabel*>(QStringLiteral("benchAbout"))->text().startsWith(QString::fromUtf8(k.about) + QStringLiteral("  ·  ")));
        QLineEdit* last = nullptr;
        // The fields open filled with the stored values, so each is cleared before typing; an
        // empty text leaves it without a value. After the loop `last` is the P90 field, where
        // Enter is pressed.
        for (auto [name, typed] : {std::pair{"benchMean", k.mean}, std::pair{"benchP50", k.p50}, std::pair{"benchP90", k.p90}}) {
            last = edit->findChild<KvFormField*>(QString::fromLatin1(name))->findChild<QLineEdit*>();
            last->clear();
            QTest::keyClicks(last, QString::fromUtf8(typed));
        }
        QTest::keyClick(last, Qt::Key_Return);
        if (k.refusal) {
            test::settle(10);
            EXPECT_EQ(benchDialog("editBenchmarkDialog"), edit);
            EXPECT_EQ(edit->findChild<KvLabel*>(QStringLiteral("benchValueProblem"))->text(), QString::fromUtf8(k.refusal));
            // A refused dialog stays open, so it is cancelled here; otherwise the next case would
            // find this one instead of its own.
            QTest::mouseClick(edit->secondaryButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([] { return benchDialog("editBenchmarkDialog") == nullptr; }));
        } else {
            ASSERT_TRUE(waitUntil([] { return benchDialog("editBenchmarkDialog") == nullptr; }, 10000));
            // The rows must be reloaded before the next case looks up its row and opens the dialog
            // on it.
            settled();
        }
        // Runs for both outcomes: a refusal must leave the mean as it was, such as 40 after the
        // refused 50000, and a save must store the new one.
        EXPECT_DOUBLE_EQ(adminRow("position_age_benchmarks", k.row, "mean")["mean"].get<double>(), k.storedMean);
    }
    QLocale::setDefault(before);
    // The German case stored 9.25 and the English one after it 9.5; the accelerations cases touch
    // another row.
    EXPECT_DOUBLE_EQ(adminRow("position_age_benchmarks", kPageAdminRow, "p90")["p90"].get<double>(), 9.5);
}

// The filters and rows live in the container, not in the page, so they must survive the window
// being destroyed.
TEST_F(PeerBenchmarksPageTest, TheHolderOutlivesThePageAndEscapeGoesBack) {
    PeerBenchmarksPage* page = open(1024, 768);
    chooseSoccerU16(page);
    window->snapshots(QStringLiteral("admin_benchmarks_1024x768"));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    // The recording navigator only counts the request here; the page stays, so the second shortcut
    // can be sent to it too.
    EXPECT_EQ(navigator.pops, 1);
    QTest::keyClick(page, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(navigator.pops, 2);
    // `page` must not be used from here until open() sets it again.
    window.reset();
    test::settle(5);
    // Opened again: the same filters and rows, without a load.
    int changes = 0;
    // Listening starts before the page is reopened, so even a brief change to loading and back
    // would be counted. `changes` is declared first and therefore outlives the subscription that
    // writes to it.
    ProviderSubscription sub = container->listen(peerBenchmarksProvider, [&](const PeerBenchmarksState&) { ++changes; });
    page = open();
    EXPECT_EQ(page->sportField()->shownText(), "Soccer");
    EXPECT_EQ(page->categoryField()->shownText(), "U16");
    EXPECT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace kv
