// The structure section: its colour and symbol rules, the rows it builds from a session read
// from the local backend, the header's toggle by mouse and keyboard, the empty and one-sided
// cases, and snapshots.
#include "app/pages/sessions/desktop/components/macos_session_structure_section.h"
#include "app/pages/sessions/desktop/components/session_section_list_box.h"

#include "app/components/components_test_window.h"
#include "app/design_system/kv_button_base.h"
#include "app/models/session_drill_model.h"
#include "app/services/service_test_support.h"
#include "app/services/session_context_service.h"
#include "platform/testing/readability.h"
#include "platform/testing/run_task.h"

#include <QApplication>
#include <QTest>

namespace kv {
namespace {

using namespace devserver::test;
using Structure = MacOSSessionStructureSection;

// Tests the first UTF-16 unit alone, so 0xe86c counts as an icon while "1" (0x31) does not. The
// range is the Unicode private use area, where icon fonts keep their glyphs. The isEmpty check
// must come first, because at(0) on an empty string is out of range.
bool structureIconGlyph(const QString& s) { return !s.isEmpty() && s.at(0).unicode() >= 0xe000 && s.at(0).unicode() < 0xf900; }

// What a widget painted: its texts joined (figures come glyph by glyph), icons as "<U+xxxx>".
QString structurePainted(QWidget* w) {
    QString out;
    // Texts are joined in the order painted and without separators, so the expected strings below
    // also pin down the paint order.
    for (const test::PaintedText& t : test::paintedTexts(w)) {
        // The code unit is written as four lower-case hex digits, so 0xe5cf becomes "<U+e5cf>" and
        // a failed comparison stays legible.
        if (structureIconGlyph(t.text)) out += QStringLiteral("<U+%1>").arg(t.text.at(0).unicode(), 4, 16, QLatin1Char('0'));
        else out += t.text;
    }
    return out;
}

// Category and intensity default to absent rather than to a plain value, so a test can tell a
// drill without them from one whose value is unknown. The fixed 10 minutes are what the row test
// expects back as "10 MIN".
SessionDrillModel structureDrill(QString name, std::optional<QString> category = std::nullopt, std::optional<QString> intensity = std::nullopt,
                                 QString status = QStringLiteral("pending"), int64_t order = 0) {
    SessionDrillModel d;
    d.name = std::move(name);
    d.drillCategory = std::move(category);
    d.intensityLevel = std::move(intensity);
    d.drillStatus = std::move(status);
    d.orderIndex = order;
    d.plannedDurationMinutes = 10;
    return d;
}

// The 45 minutes are fixed and come back as "45 MIN". The number is the period's own, which need
// not match the position its row gets.
SessionMatchPeriodModel structurePeriod(QString name, bool isBreak = false, QString status = QStringLiteral("pending"), int64_t number = 1) {
    SessionMatchPeriodModel m;
    m.periodName = std::move(name);
    m.isBreak = isBreak;
    m.periodStatus = std::move(status);
    m.periodNumber = number;
    m.plannedDurationMinutes = 45;
    return m;
}

// The comparison is by exact text: a capital, a leading space and a missing activity each make the
// session a match. This choice decides the title and which of the two lists is shown.
TEST(SessionStructureRules, TrainingIsTheExactWord) {
    const struct {
        std::optional<QString> activity;
        bool training;
    } cases[] = {{QStringLiteral("training"), true}, {QStringLiteral("Training"), false}, {QStringLiteral("match"), false},
                 {QStringLiteral(" training"), false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SessionModel s;
        s.activity = c.activity;
        EXPECT_EQ(Structure::isTraining(s), c.training) << c.activity.value_or("none").toStdString();
    }
}

// Categories, intensities and statuses are matched without regard to case, and a value outside the
// known ones falls back to grey instead of failing.
TEST(SessionStructureRules, ColoursAndSymbolsIgnoreCase) {
    const struct {
        std::optional<QString> category;
        quint32 colour;
    } categories[] = {{QStringLiteral("warmup"), 0xFFFF9800},      {QStringLiteral("WarmUp"), 0xFFFF9800},
                      {QStringLiteral("technical"), 0xFF2196F3},   {QStringLiteral("TACTICAL"), 0xFF9C27B0},
                      {QStringLiteral("conditioning"), 0xFFFF4A3D}, {QStringLiteral("cooldown"), 0xFF4CAF50},
                      {QStringLiteral("recovery"), 0xFF9E9E9E},    {QString(), 0xFF9E9E9E},
                      {std::nullopt, 0xFF9E9E9E}};
    for (const auto& c : categories)
        EXPECT_EQ(Structure::categoryColor(c.category), argb(c.colour)) << c.category.value_or("none").toStdString();

    const std::pair<const char*, quint32> levels[] = {{"high", 0xFFFF4A3D}, {"HIGH", 0xFFFF4A3D}, {"Medium", 0xFFF59E0B},
                                                      {"low", 0xFF69F0AE},  {"extreme", 0xFF9E9E9E}, {"", 0xFF9E9E9E}};
    for (const auto& [level, colour] : levels) EXPECT_EQ(Structure::intensityColor(QString::fromLatin1(level)), argb(colour)) << level;

    // Drills and periods have separate expected columns because "skipped" differs: a drill gets
    // 0xe044 in amber, a period the same grey 0xe836 as one that is pending. "in progress" with a
    // space is not the known "in_progress", so it also ends as pending in both.
    const struct {
        const char* status;
        char32_t drillIcon;
        quint32 drillColour;
        char32_t periodIcon;
        quint32 periodColour;
    } statuses[] = {
        {"completed", 0xe86c, 0xFF4CAF50, 0xe86c, 0xFF4CAF50},   {"COMPLETED", 0xe86c, 0xFF4CAF50, 0xe86c, 0xFF4CAF50},
        {"in_progress", 0xe038, 0xFFFF4A3D, 0xe038, 0xFFFF4A3D}, {"In_Progress", 0xe038, 0xFFFF4A3D, 0xe038, 0xFFFF4A3D},
        {"skipped", 0xe044, 0xFFF59E0B, 0xe836, 0xFF9E9E9E},     {"SKIPPED", 0xe044, 0xFFF59E0B, 0xe836, 0xFF9E9E9E},
        {"pending", 0xe836, 0xFF9E9E9E, 0xe836, 0xFF9E9E9E},     {"in progress", 0xe836, 0xFF9E9E9E, 0xe836, 0xFF9E9E9E},
    };
    for (const auto& c : statuses) {
        const QString s = QString::fromLatin1(c.status);
        EXPECT_EQ(Structure::drillStatus(s), (Structure::StatusSymbol{c.drillIcon, argb(c.drillColour)})) << c.status;
        EXPECT_EQ(Structure::periodStatus(s), (Structure::StatusSymbol{c.periodIcon, argb(c.periodColour)})) << c.status;
    }
}

// Rows are built straight from models here, with no widget and no backend, so the order and the
// optional parts can be set exactly.
TEST(SessionStructureRules, RowsCountFromOneInTheSessionsOrder) {
    SessionModel training = SessionModel().copyWith({.activity = QStringLiteral("training")});
    SessionDrillModel described = structureDrill(QStringLiteral("Rondo"), QStringLiteral("warmup"), QStringLiteral("low"), "completed", 7);
    described.description = QStringLiteral("Keep the ball");
    // The order indexes are 7, 2 and 5, yet the rows are expected as 1, 2 and 3 in the order of
    // this vector. rowsOf does not sort; the order has to be right when the session reaches it.
    training.session_drills = std::vector<SessionDrillModel>{
        described, structureDrill(QStringLiteral("Plain"), std::nullopt, std::nullopt, "pending", 2),
        structureDrill(QStringLiteral("Blank"), QString(), QStringLiteral("odd"), "SKIPPED", 5)};
    // A training session that also has a period must still give three rows, not four: the two
    // lists are not mixed.
    training.session_match_periods = std::vector<SessionMatchPeriodModel>{structurePeriod(QStringLiteral("First half"))};
    const auto rows = Structure::rowsOf(training);
    // An assertion that stops the test, since the lines after it index into the rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].position, 1);
    EXPECT_EQ(rows[0].name, "RONDO");
    EXPECT_EQ(rows[0].description, "Keep the ball");
    EXPECT_EQ(rows[0].chip, "WARMUP");
    EXPECT_EQ(rows[0].numberColor, argb(0xFFFF9800));
    EXPECT_EQ(rows[0].dot, argb(0xFF69F0AE));
    EXPECT_EQ(rows[0].duration, "10 MIN");
    // No category, intensity or description: a grey number, no chip, no dot, no caption.
    EXPECT_EQ(rows[1].position, 2);
    EXPECT_EQ(rows[1].numberColor, argb(0xFF9E9E9E));
    EXPECT_FALSE(rows[1].chip || rows[1].dot || rows[1].description || rows[1].isBreak);
    // An empty category gives an empty grey chip; an unknown intensity a grey dot.
    EXPECT_EQ(rows[2].chip, QString());
    EXPECT_EQ(rows[2].chipColor, argb(0xFF9E9E9E));
    EXPECT_EQ(rows[2].dot, argb(0xFF9E9E9E));
    // The upper-case "SKIPPED" still finds the skipped symbol of a drill.
    EXPECT_EQ(rows[2].status.icon, 0xe044u);

    // The activity is left unset, which makes this a match. Its periods carry the numbers 3 and 2
    // but get positions 1 and 2, as given.
    SessionModel match;
    match.session_match_periods = std::vector<SessionMatchPeriodModel>{structurePeriod(QStringLiteral("Second half"), false, "completed", 3),
                                                                       structurePeriod(QStringLiteral("Half time"), true, "skipped", 2)};
    const auto periods = Structure::rowsOf(match);
    ASSERT_EQ(periods.size(), 2u);
    EXPECT_EQ(periods[0].position, 1);
    EXPECT_EQ(periods[0].name, "SECOND HALF");
    EXPECT_EQ(periods[0].numberColor, argb(Structure::kAccent));
    // An ordinary period has no dot; among periods it marks a break.
    EXPECT_FALSE(periods[0].dot);
    EXPECT_EQ(periods[1].position, 2);
    EXPECT_TRUE(periods[1].isBreak);
    EXPECT_EQ(periods[1].dot, argb(Structure::kAmber));
    EXPECT_EQ(periods[1].duration, "45 MIN");
    // This break was skipped, but a period has no skipped symbol, so it shows the grey one.
    EXPECT_EQ(periods[1].status, (Structure::StatusSymbol{0xe836, argb(Structure::kGrey)}));
}

// Runs the section on data that has gone through the backend: drill() and period() insert rows,
// load() reads the session back as a model, and show() puts a section for it in a window. A model
// does not follow later inserts, so a test inserts first and loads afterwards.
class SessionStructureSectionTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        // The base set-up goes first, since the inserts after it need the backend it prepares.
        ServiceBackendTest::SetUp();
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "training"}});
        insertRow("sessions", {{"id", sessionB}, {"name", "Derby"}, {"user_id", coachA}, {"activity", "Training"}});
    }
    // The fields in extra are merged over the defaults, so a test can add a column or replace one,
    // such as the 15 minutes. Without extra the row has no category, intensity or status of its
    // own.
    void drill(const std::string& session, const std::string& name, int order, const Json& extra = Json::object()) {
        Json d = {{"session_id", session}, {"name", name}, {"planned_duration_minutes", 15}, {"order_index", order}};
        d.update(extra);
        insertRow("session_drills", d);
    }
    // Works like drill(): extra is merged over the defaults, and number is what the backend later
    // sorts by.
    void period(const std::string& session, const std::string& name, int number, const Json& extra = Json::object()) {
        Json p = {{"session_id", session}, {"period_name", name}, {"period_number", number}, {"planned_duration_minutes", 45}};
        p.update(extra);
        insertRow("session_match_periods", p);
    }
    // The signed-in client is used for reading, so the session comes through the same service call
    // as in the app and not straight from the table.
    SessionModel load(const std::string& id) {
        SessionContextService service(ClientSource(&svc::signedInClient));
        return run(service.getSessionWithContext(QString::fromStdString(id)));
    }
    // The section of the session in a test window; the toggle folds it as the page would.
    Structure* show(const SessionModel& session, bool collapsed = false) {
        // A further call replaces the window of the one before, and section with it. Pointers to a
        // header or row taken earlier must not be used after that.
        window = std::make_unique<test::Window>(1400, 900);
        section = window->add(new Structure(session, collapsed), Qt::Alignment());
        // The section reports the tap and leaves its own flag alone, so this handler stands in for
        // the page. Without the setCollapsed call a click would raise toggles but fold nothing.
        QObject::connect(section, &Structure::collapseToggled, [this] {
            ++toggles;
            section->setCollapsed(!section->isCollapsed());
        });
        window->column->addStretch(1);
        // Key events and focus checks need an active window, which a test does not get by itself.
        QApplication::setActiveWindow(window->widget.get());
        test::settle(3);
        return section;
    }
    // Gives one string for each row, in list order, so a test can compare a whole row at once.
    QStringList rowTexts() {
        QStringList out;
        for (QWidget* row : section->list()->rows()) out << structurePainted(row);
        return out;
    }

    std::unique_ptr<test::Window> window;
    // Null until show() has run, and then the section added last.
    Structure* section = nullptr;
    // Counts over the whole test; show() does not set it back to 0.
    int toggles = 0;
};

// Five drills and a period go in, and four rows come out: the deleted drill and the period must
// not appear.
TEST_F(SessionStructureSectionTest, ATrainingSessionListsItsDrills) {
    drill(sessionA, "Warm-up", 0, {{"drill_category", "warmup"}, {"intensity_level", "low"}, {"drill_status", "completed"},
                                   {"description", "Dynamic stretches and a light jog around the full pitch, twice"}});
    drill(sessionA, "Rondo", 1, {{"drill_category", "Technical"}, {"intensity_level", "medium"}, {"drill_status", "in_progress"}});
    drill(sessionA, "Sprints", 2, {{"drill_category", "conditioning"}, {"intensity_level", "HIGH"}, {"drill_status", "SKIPPED"}});
    // No optional columns are given, so this row shows what the backend's defaults lead to: the
    // pending symbol and no chip.
    drill(sessionA, "Stretch", 3);
    // A row with deleted_at set is still in the table but is left out of the loaded session.
    drill(sessionA, "Gone", 4, {{"deleted_at", "2026-03-04T00:00:00Z"}});
    period(sessionA, "First half", 1);
    show(load(sessionA));
    ASSERT_FALSE(section->isEmpty());
    EXPECT_EQ(section->title(), "TRAINING DRILLS");
    EXPECT_EQ(section->count(), 4);
    // The count follows the title directly: "TRAINING DRILLS" and 4 read as "TRAINING DRILLS4".
    EXPECT_EQ(structurePainted(section->header()).toStdString(), "<U+e5cf>TRAINING DRILLS4");
    const QStringList rows = rowTexts();
    ASSERT_EQ(rows.size(), 4);
    // The paint order is number, status symbol, duration, chip, name and description.
    // "WARMUPWARM-UP" is therefore the chip WARMUP followed by the name WARM-UP.
    EXPECT_EQ(rows[0].toStdString(), "1<U+e86c>15MIN<U+e8b5>WARMUPWARM-UPDynamic stretches and a light jog around the full pitch, twice");
    EXPECT_EQ(rows[1].toStdString(), "2<U+e038>15MIN<U+e8b5>TECHNICALRONDO");
    EXPECT_EQ(rows[2].toStdString(), "3<U+e044>15MIN<U+e8b5>CONDITIONINGSPRINTS");
    // Only the square, the name, the duration and the status.
    EXPECT_EQ(rows[3].toStdString(), "4<U+e836>15MIN<U+e8b5>STRETCH");
    window->snapshotBothSizes("session_structure_drills");
    window->widget->resize(1024, 768);
    test::settle(2);
    // A long description is cut to one line at the narrow size.
    section->list()->rows()[0]->setFixedWidth(520);
    test::settle(2);
    // Looking at the end of the string is enough because the description is the last text a row
    // paints.
    EXPECT_TRUE(structurePainted(section->list()->rows()[0]).endsWith(QStringLiteral("…"))) << structurePainted(section->list()->rows()[0]).toStdString();
}

// Covers the match side, then folds the list three times: by click, by Enter and by Space.
TEST_F(SessionStructureSectionTest, AMatchListsItsPeriodsAndTheHeaderFoldsThem) {
    // "Training" with a capital is no training session: its periods are shown.
    drill(sessionB, "Rondo", 0);
    // Inserted as 3, 1, 2 on purpose, so that the expected order cannot come from the order of
    // insertion.
    period(sessionB, "Second half", 3, {{"period_status", "completed"}});
    period(sessionB, "First half", 1, {{"period_status", "in_progress"}});
    period(sessionB, "Half time", 2, {{"is_break", true}, {"period_status", "skipped"}});
    show(load(sessionB));
    EXPECT_EQ(section->title(), "MATCH PERIODS");
    const QStringList rows = rowTexts();
    ASSERT_EQ(rows.size(), 3);
    // The backend orders by period number; the squares count the rows as shown.
    EXPECT_EQ(rows[0].toStdString(), "1<U+e038>45MIN<U+e8b5>FIRST HALF");
    // The break adds BREAK after its name, and its skipped status shows as 0xe836, the symbol of a
    // pending period.
    EXPECT_EQ(rows[1].toStdString(), "2<U+e836>45MIN<U+e8b5>HALF TIMEBREAK");
    EXPECT_EQ(rows[2].toStdString(), "3<U+e86c>45MIN<U+e8b5>SECOND HALF");
    window->snapshotBothSizes("session_structure_periods");

    // A click anywhere on the header asks the page; folded, only the header shows.
    KvButtonBase* header = section->header();
    // The point is 10 pixels from the right edge at half height, far from the arrow and title,
    // which shows that the full width takes the click.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 10, header->height() / 2));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(section->isCollapsed());
    // isVisibleTo asks whether the list itself is hidden within the section, whatever the state of
    // the window around it.
    EXPECT_FALSE(section->list()->isVisibleTo(section));
    test::settle(3);
    // No row text is left, but the header keeps the count of 3: folding hides the rows and does
    // not drop them.
    EXPECT_EQ(structurePainted(section).toStdString(), "<U+e5cf>MATCH PERIODS3");
    window->snapshotBothThemes(window->widget.get(), "session_structure_collapsed");
    // Enter and Space with keyboard focus fold it back and forth; Tab reaches the header.
    header->clearFocus();
    // Focus is moved to the window first, so that the Tab below has to carry it to the header and
    // the click before cannot have left it there.
    window->widget->setFocus();
    QTest::keyClick(window->widget.get(), Qt::Key_Tab);
    EXPECT_TRUE(header->hasFocus());
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_FALSE(section->isCollapsed());
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_TRUE(section->isCollapsed());
    // One click, one Enter and one Space: folded, open, folded again.
    EXPECT_EQ(toggles, 3);
}

// Goes through three cases in one test, loading and showing anew after each insert.
TEST_F(SessionStructureSectionTest, EmptyAndOneSidedSessions) {
    // Neither drills nor periods: nothing at all, not even the header.
    show(load(sessionA));
    EXPECT_TRUE(section->isEmpty());
    // With nothing to show no header is built, so callers have to check isEmpty() before using it.
    EXPECT_EQ(section->header(), nullptr);
    EXPECT_TRUE(test::paintedTexts(section).isEmpty());
    EXPECT_EQ(section->sizeHint().height(), 0);

    // A training session with periods only: the header with 0 and an empty box.
    period(sessionA, "First half", 1);
    show(load(sessionA));
    ASSERT_FALSE(section->isEmpty());
    EXPECT_EQ(structurePainted(section->header()).toStdString(), "<U+e5cf>TRAINING DRILLS0");
    // isEmpty() looks at both lists while the rows come from one, so a section can be non-empty
    // and still have no rows.
    EXPECT_TRUE(section->list()->rows().isEmpty());
    EXPECT_TRUE(section->list()->isVisibleTo(section));
    // The empty box keeps a height of at least 40 and does not shrink to nothing.
    EXPECT_GE(section->list()->height(), 40);
    window->snapshotBothThemes(window->widget.get(), "session_structure_empty_box");

    // A match with drills only, opened collapsed.
    drill(sessionB, "Rondo", 0);
    // The collapsed state is given to the constructor here, so the list must start hidden without
    // any toggle.
    show(load(sessionB), true);
    EXPECT_EQ(structurePainted(section).toStdString(), "<U+e5cf>MATCH PERIODS0");
    EXPECT_FALSE(section->list()->isVisibleTo(section));
}

} // namespace
} // namespace kv
