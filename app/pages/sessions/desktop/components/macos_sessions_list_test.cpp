// The session table: month groups, cell texts and colours, clicks and keys.
#include "app/pages/sessions/desktop/components/macos_sessions_list.h"

#include "app/models/team_model.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/testing/readability.h"
#include "platform/testing/test_output.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The id doubles as the name, so a test can compare tapped ids and painted names with the same
// short literal. Fields not set here keep the model's defaults.
SessionModel tableSession(const char* id, std::optional<DateTime> start, std::optional<DateTime> date = std::nullopt) {
    SessionModel s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromLatin1(id);
    s.start_time = start;
    s.date = date;
    return s;
}

// Folds each group to "label:size", so one list comparison checks order, month and count together:
// two sessions in March 2026 give "MAR 2026:2".
QStringList tableLabels(const std::vector<SessionMonthGroup>& groups) {
    QStringList out;
    for (const auto& g : groups) out << g.monoLabel() + QStringLiteral(":") + QString::number(g.sessions.size());
    return out;
}

TEST(SessionsTable, GroupsConsecutiveSessionsOfAMonth) {
    // A fixed "now" keeps the fallback month predictable: sessions without any time must land in
    // May 2026 whatever day the test runs.
    const DateTime now = DateTime::local(2026, 5, 20, 12);
    const std::vector<SessionModel> sessions = {
        tableSession("a", DateTime::local(2026, 3, 2, 9)), tableSession("b", DateTime::local(2026, 3, 30, 9)),
        tableSession("c", DateTime::local(2026, 4, 1, 9)), tableSession("d", DateTime::local(2026, 3, 5, 9))};
    // "d" is in March again but follows April's "c", so it opens a third group instead of joining
    // "a" and "b".
    EXPECT_EQ(tableLabels(groupSessionsByMonth(sessions, now)), QStringList({"MAR 2026:2", "APR 2026:1", "MAR 2026:1"}));
    // No sessions means no groups at all, not an empty group for the current month.
    EXPECT_TRUE(groupSessionsByMonth({}, now).empty());
    // The start time wins over the date; without either the session belongs to the current month.
    const std::vector<SessionModel> mixed = {tableSession("e", DateTime::local(2026, 4, 30, 23), DateTime::local(2026, 5, 1)),
                                             tableSession("f", std::nullopt, DateTime::local(2026, 5, 2)),
                                             tableSession("g", std::nullopt)};
    // "e" starts on 30 April at 23:00 and counts for April although its date is 1 May. "f" has
    // only a date in May and "g" takes May from "now", so the two share a group.
    EXPECT_EQ(tableLabels(groupSessionsByMonth(mixed, now)), QStringList({"APR 2026:1", "MAY 2026:2"}));
}

TEST(SessionsTable, CellTexts) {
    // The average per player with data, never the sum; without a count the sum stands alone.
    const struct {
        // Expected texts round to one decimal: 92 / 7 = 13.14 gives "13.1 AU", 1234 / 3 = 411.33
        // gives "411.3 AU". With 0 players nothing is divided, and 12.66 becomes "12.7 AU".
        std::optional<double> sum;
        int64_t players;
        const char* text;
    } loads[] = {{std::nullopt, 3, ""}, {0.0, 3, ""}, {92.0, 7, "13.1 AU"}, {1234.0, 3, "411.3 AU"}, {12.66, 0, "12.7 AU"}};
    for (const auto& c : loads) EXPECT_EQ(formatSessionLoad(c.sum, c.players), QString(c.text)) << (c.sum ? *c.sum : -1);

    // Surrounding spaces and case must not matter, and a colour word such as "red" is accepted
    // beside the level "High". An unknown word ends like a missing value.
    const std::pair<std::optional<QString>, std::pair<QString, KvColor>> pills[] = {
        {QStringLiteral("  medium "), {"AMBER", KvColor::amber}}, {QStringLiteral("LOW"), {"GREEN", KvColor::green}},
        {QStringLiteral("High"), {"RED", KvColor::red}},          {QStringLiteral("red"), {"RED", KvColor::red}},
        {QStringLiteral("extreme"), {"—", KvColor::inkSubtle}},   {std::nullopt, {"—", KvColor::inkSubtle}}};
    for (const auto& [value, expected] : pills) EXPECT_EQ(sessionIntensityPill(value), expected) << value.value_or("none").toStdString();

    const std::pair<const char*, std::pair<QString, KvColor>> types[] = {
        {"recovery", {"RECOVERY", KvColor::green}}, {"match", {"MATCH", KvColor::red}}, {"trial", {"TRIAL", KvColor::blue}},
        {"yoga", {"YOGA", KvColor::inkMuted}},      {"", {"—", KvColor::inkMuted}}};
    for (const auto& [type, expected] : types) EXPECT_EQ(sessionTypeChip(QString::fromLatin1(type)), expected) << type;
    // An unknown type has two colours: this function gives lineStrong, while the chip above paints
    // "YOGA" in inkMuted.
    EXPECT_EQ(sessionTypeColor("yoga"), KvColor::lineStrong);

    SessionModel planned;
    // Nothing is set on this session, so "PLANNED" comes from the model's default status.
    EXPECT_EQ(sessionRowSubtitle(planned), "PLANNED");
    SessionModel withTeam;
    withTeam.session_status = QStringLiteral("completed");
    SessionTeamModel link;
    auto team = std::make_shared<TeamModel>();
    team->name = QStringLiteral("Hawks");
    link.team = team;
    withTeam.session_teams = std::vector<SessionTeamModel>{link};
    EXPECT_EQ(sessionRowSubtitle(withTeam), "HAWKS  ·  COMPLETED");
    // An empty status must take the separator with it, leaving the bare team name.
    withTeam.session_status.clear();
    EXPECT_EQ(sessionRowSubtitle(withTeam), "HAWKS");
    // An empty team list counts as no team; with the status cleared too, only the dash remains.
    withTeam.session_teams = std::vector<SessionTeamModel>{};
    EXPECT_EQ(sessionRowSubtitle(withTeam), "—");
}

// The layout makes the given widget a child of the window, so it is deleted with this object and
// the test's raw pointer is valid only until then. Declare it after the containers the callbacks
// fill, so that those outlive the widget.
struct SessionsTableWindow {
    explicit SessionsTableWindow(QWidget* w, int width = 1100, int height = 600) : window(std::make_unique<QWidget>()) {
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(w);
        window->resize(width, height);
        window->show();
        // Showing and laying out post further events, so several passes let the geometry settle
        // before a test measures rows or clicks on them.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    std::unique_ptr<QWidget> window;
    ThemeManager* manager;
};

TEST(SessionsTable, RowsShowTheirCellsAndReportClicksAndKeys) {
    SessionModel a = tableSession("a", DateTime::local(2026, 3, 2, 9)); // a Monday
    // A name of blanks must be painted as "Untitled session", as an empty one would leave the cell
    // bare.
    a.name = QStringLiteral("   ");
    a.activity = QStringLiteral("Recovery");
    a.session_players = std::vector<SessionPlayerModel>(5);
    // Synced counts the players with data, as the session's details do, not the pods assigned.
    a.player_pod_assignments = std::vector<PlayerPodAssignmentModel>(5);
    a.aggregate_row_count = 3;
    a.aggregate_player_load = 1236; // 412.0 per player with data
    a.session_intensity = QStringLiteral("low");
    SessionModel b = tableSession("b", DateTime::local(2026, 3, 1, 9));
    b.activity = QStringLiteral("match");
    b.session_players = std::vector<SessionPlayerModel>(5);
    // Six players with data against five in the session: the count may exceed the squad and must
    // still be green, where 3 of 5 in row a is amber.
    b.aggregate_row_count = 6;
    // Without start or date this session falls into the month of the test run, so that label can't
    // be checked, only its "1 SESSION".
    SessionModel c = tableSession("c", std::nullopt);

    std::vector<QString> taps;
    std::vector<std::pair<QString, QPoint>> menus;
    auto* list = new MacOSSessionsList(
        {a, b, c}, [&](const SessionModel& s) { taps.push_back(*s.id); },
        [&](const SessionModel& s, QPoint at) { menus.push_back({*s.id, at}); });
    SessionsTableWindow w(list);
    ASSERT_EQ(list->rowCount(), 3);

    QStringList texts;
    std::map<QString, QColor> colours;
    for (const auto& t : test::paintedTexts(list->canvas())) {
        texts << t.text;
        // Keyed by text, the map keeps the last colour painted for a repeated text. The colour
        // checks below therefore need a text that is painted in one colour.
        colours[t.text] = t.color;
    }
    for (const char* expected : {"MAR 2026", "2 SESSIONS", "1 SESSION", "DATE", "TYPE", "NAME", "SYNCED", "PLAYERS", "AVG PLAYER LOAD", "INTENSITY",
                                 "Untitled session", "MON", "RECOVERY", "PLANNED", "3", "GREEN", "MATCH", "6", "—"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join("|").toStdString();
    // Figures are set glyph by glyph (tabular): the day, synced count, players and load of row a.
    EXPECT_TRUE(texts.join("").contains("02MONRECOVERYUntitled sessionPLANNED3/55412.0AUGREEN")) << texts.join("").toStdString();
    const KvTokens& t = KvTokens::of(list);
    // The table paints the token adjusted for contrast with the background, so the expectation
    // must pass through readable() as well; the plain amber may differ.
    EXPECT_EQ(colours["3"].rgb(), t.readable(t.amber, t.background).rgb());
    EXPECT_EQ(colours["6"].rgb(), t.readable(t.green, t.background).rgb());
    kv::test::saveSnapshot(w.window.get(), "sessions_table_dark");

    QTest::mouseClick(list->canvas(), Qt::LeftButton, {}, list->rowRect(1).center());
    EXPECT_EQ(taps, std::vector<QString>{"b"});
    QTest::mouseClick(list->canvas(), Qt::RightButton, {}, list->rowRect(0).center());
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].first, "a");
    // The menu position arrives in global coordinates, while rowRect() is in the canvas's, hence
    // the mapping.
    EXPECT_EQ(menus[0].second, list->canvas()->mapToGlobal(list->rowRect(0).center()));

    // Keys: Down chooses the first row, again the next; Enter opens it, Up goes back.
    list->canvas()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(list->canvas(), Qt::Key_Down);
    QTest::keyClick(list->canvas(), Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list->canvas(), Qt::Key_Return);
    QTest::keyClick(list->canvas(), Qt::Key_Up);
    QTest::keyClick(list->canvas(), Qt::Key_Up);
    QTest::keyClick(list->canvas(), Qt::Key_Enter);
    // The first "b" is the mouse click. Down twice and Return give the second, then Up reaches the
    // first row, another Up stays there, and Enter opens "a".
    EXPECT_EQ(taps, (std::vector<QString>{"b", "b", "a"}));
    // Shift+F10 needs no pointer: it acts on the current row and adds the second menu entry.
    QTest::keyClick(list->canvas(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(menus.size(), 2u);

    // Hover: the row under the pointer.
    QTest::mouseMove(list->canvas(), list->rowRect(0).center());
    // Moving on from row 0 shows that the hover follows the pointer and doesn't stick to the first
    // row entered.
    QTest::mouseMove(list->canvas(), list->rowRect(2).center());
    EXPECT_EQ(list->hoveredRow(), 2);
    w.manager->setMode(ThemeMode::light);
    // Jumps the theme animation to its end, so the snapshot holds the final light colours and not
    // a blend.
    w.manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
    QCoreApplication::processEvents();
    kv::test::saveSnapshot(w.window.get(), "sessions_table_light");
}

// The table is a tree: months over their sessions. The keys pass over the month headers, Enter
// opens the chosen session, Tab enters on the first row.
TEST(SessionsTable, MonthsHoldTheirSessionsAndTheKeysCrossThem) {
    std::vector<QString> taps;
    auto* list = new MacOSSessionsList({tableSession("a", DateTime::local(2026, 3, 2, 9)), tableSession("b", DateTime::local(2026, 3, 1, 9)),
                                        tableSession("c", DateTime::local(2026, 2, 20, 9))},
                                       [&](const SessionModel& s) { taps.push_back(*s.id); }, {});
    SessionsTableWindow w(list);
    SessionsListModel* model = list->sessionsModel();
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex march = model->index(0, 0), february = model->index(1, 0);
    EXPECT_EQ(model->data(march).toString(), "MAR 2026");
    EXPECT_EQ(model->rowCount(march), 2);
    EXPECT_EQ(model->rowCount(february), 1);
    EXPECT_EQ(model->data(model->index(0, 0, february)).toString(), "c");
    // Index equality covers row, column, internal id and model, so parent() has to rebuild exactly
    // what index() returned for the month.
    EXPECT_EQ(model->parent(model->index(1, 0, march)), march);
    EXPECT_FALSE(model->flags(march) & Qt::ItemIsEnabled); // a header is not a row to choose
    // March's two sessions take rows 0 and 1, so February's first is row 2 over the whole table.
    EXPECT_EQ(model->sessionRow(model->index(0, 0, february)), 2);

    QApplication::setActiveWindow(w.window.get());
    list->setFocus(Qt::TabFocusReason);
    QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason); // as Tab brings it, whether the window is active or not
    QCoreApplication::sendEvent(list, &tabIn);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down); // over February's header
    EXPECT_EQ(list->currentRow(), 2);
    QTest::keyClick(list, Qt::Key_Down); // the last row stays
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Enter);
    // Down on the last row stays on "c", which Return opens; Up crosses the header back to "b" for
    // Enter.
    EXPECT_EQ(taps, (std::vector<QString>{"c", "b"}));
    // Only the rows take clicks: a month's header does nothing.
    QTest::mouseClick(list->canvas(), Qt::LeftButton, {}, list->visualRect(february).center());
    // Still the two taps made by the keys.
    EXPECT_EQ(taps.size(), 2u);
}

} // namespace
} // namespace kv
