/*
 * Checks the lookups, line choice, headings, cell values and date label of a session export, and
 * the workbook's grouping beside them. The helpers build one small session and bare data rows, and
 * most tests pass its lookups to the function under test. Chosen lines are flattened to short
 * strings, so a case table can state its expected output in full and a failure shows the whole
 * list. The report and workbook tests share a case type but expect different results for similar
 * rows, because the two choose their lines by different rules.
 */
#include "app/services/session_export_rows.h"

#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/services/excel_export_service.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// A null name or position leaves the field unset rather than empty, which is how the nameless
// player is made. The weight is passed through as it is, so 0 kg and no weight remain different
// cases.
std::shared_ptr<const PlayerModel> rowsPlayer(const char* first, const char* last, std::optional<double> weight = std::nullopt,
                                              const char* position = nullptr) {
    auto p = std::make_shared<PlayerModel>();
    p->is_managed = true;
    if (first) p->first_name = QString::fromUtf8(first);
    if (last) p->last_name = QString::fromUtf8(last);
    p->weight_kg = weight;
    if (position) p->position = QString::fromUtf8(position);
    return p;
}

SessionPlayerModel rowsEnrolment(const char* id, std::shared_ptr<const PlayerModel> player) {
    SessionPlayerModel sp;
    sp.player_id = QString::fromLatin1(id);
    sp.player = std::move(player);
    return sp;
}

// Ann (80 kg, CB), Ben (no weight), an unnamed player and one of 0 kg; a drill "d1" whose id a
// segment shares, a match period "p1".
SessionModel rowsSession() {
    SessionModel s;
    s.name = QStringLiteral("U16 vs Eastgate");
    // The last enrolment has a proper name but an empty id, so it must not show up in any lookup.
    s.session_players = std::vector<SessionPlayerModel>{
        rowsEnrolment("ann", rowsPlayer("Ann", "Archer", 80, "CB")), rowsEnrolment("ben", rowsPlayer("Ben", nullptr)),
        rowsEnrolment("nobody", rowsPlayer(nullptr, nullptr)), rowsEnrolment("zero", rowsPlayer("Zed", nullptr, 0)),
        rowsEnrolment("", rowsPlayer("Empty", "Id"))};
    SessionMatchPeriodModel period;
    period.id = QStringLiteral("p1");
    period.periodName = QStringLiteral("First half");
    s.session_match_periods = std::vector<SessionMatchPeriodModel>{period};
    SessionDrillModel drill;
    drill.id = QStringLiteral("d1");
    drill.name = QStringLiteral("Rondo");
    SessionDrillModel drill2;
    drill2.id = QStringLiteral("d2");
    drill2.name = QStringLiteral("Sprints");
    s.session_drills = std::vector<SessionDrillModel>{drill, drill2};
    SegmentModel segment;
    segment.id = QStringLiteral("d1");
    segment.title = QStringLiteral("Warm-up");
    s.session_segments = std::vector<SegmentModel>{segment};
    return s;
}

// Null arguments leave the fields missing. The distance is always set, and the cases use it to
// tell which row, or which sum of rows, a line came from.
SessionDataModel rowsRow(const char* player, const char* kind, const char* drill, double distance) {
    SessionDataModel r;
    if (player) r.player_id = QString::fromLatin1(player);
    if (kind) r.full_or_drill = QString::fromLatin1(kind);
    if (drill) r.drill_id = QString::fromLatin1(drill);
    r.total_distance_m = distance;
    return r;
}

// The whole maps are compared, so an entry too many fails as well as one too few: Ben must be
// absent from positions and weights, while the weight of 0 must be present.
TEST(SessionExportRows, Lookups) {
    const SessionExportLookups l = SessionExportLookups::of(rowsSession());
    EXPECT_EQ(l.names, (QHash<QString, QString>{{"ann", "Ann Archer"}, {"ben", "Ben"}, {"zero", "Zed"}})); // no "Unknown Player"
    EXPECT_EQ(l.positions, (QHash<QString, QString>{{"ann", "CB"}}));
    EXPECT_EQ(l.splitNames, (QHash<QString, QString>{{"p1", "First half"}, {"d1", "Warm-up"}, {"d2", "Sprints"}})); // the segment wins
    EXPECT_EQ(l.weights, (QHash<QString, double>{{"ann", 80.0}, {"zero", 0.0}}));
    // A default session has none of its lists set, which exercises the empty fallbacks.
    EXPECT_TRUE(SessionExportLookups::of(SessionModel{}).names.isEmpty());
}

// Each chosen line as "<player>:<kind>:<drill>:<distance>".
std::vector<QString> rowsLines(const SessionExportLines& chosen) {
    // A missing text shows as "-" and a missing distance as -1, so an absent field stands out from
    // a set one. The first arg call fills the three texts together and the second puts the number
    // in the place left over.
    std::vector<QString> out;
    for (const SessionDataModel* line : chosen.lines) {
        const SessionDataModel& r = *line;
        out.push_back(QStringLiteral("%1:%2:%3:%4")
                          .arg(r.player_id.value_or("-"), r.full_or_drill.value_or("-"), r.drill_id.value_or("-"))
                          .arg(r.total_distance_m.value_or(-1)));
    }
    return out;
}

// Rows, the splits switch and the lines they come out as.
struct ExportRowsCase {
    // Shared by two tests that write their lines differently: player:kind:drill:distance for the
    // report, name|position|split|distance for the workbook. The description is printed when a
    // case fails.
    const char* what;
    std::vector<SessionDataModel> rows;
    bool splits;
    std::vector<QString> lines;
};

TEST(SessionExportRows, RowChoiceForReportAndCsv) {
    const auto names = SessionExportLookups::of(rowsSession()).names;
    // The stored 9999 is no sum of the drills, so 500 = 300 + 200 shows that the combination
    // replaced it. In the order case the row without a player has an empty name and comes first,
    // then "Ann Archer", "Zed" and the id "nobody", since a capital Z has a lower code than a
    // small n.
    const ExportRowsCase cases[] = {
        {"full and drill rows, splits on: the combination, then the splits",
         {rowsRow("ann", "DRILL", "d1", 300), rowsRow("ann", "FULL", nullptr, 9999), rowsRow("ann", "DRILL", "d2", 200)},
         true,
         {"ann:FULL:-:500", "ann:DRILL:d1:300", "ann:DRILL:d2:200"}},
        {"splits off: the combination, not the stored full row",
         {rowsRow("ann", "DRILL", "d1", 300), rowsRow("ann", "FULL", nullptr, 9999), rowsRow("ann", "DRILL", "d2", 200)},
         false,
         {"ann:FULL:-:500"}},
        {"only drill rows, splits off: no line", {rowsRow("ben", "DRILL", "d1", 100)}, false, {}},
        {"only drill rows, splits on: the splits alone", {rowsRow("ben", "DRILL", "d1", 100)}, true, {"ben:DRILL:d1:100"}},
        {"a row without a kind is a split here", {rowsRow("ben", nullptr, nullptr, 7)}, false, {}},
        {"names code unit by code unit, an unnamed player by id",
         {rowsRow("zero", "FULL", nullptr, 1), rowsRow("nobody", "FULL", nullptr, 2), rowsRow("ann", "FULL", nullptr, 3),
          rowsRow(nullptr, "FULL", nullptr, 4)},
         true,
         {"-:FULL:-:4", "ann:FULL:-:3", "zero:FULL:-:1", "nobody:FULL:-:2"}},
    };
    // The chosen lines point into c.rows, which lives in the table, and into the temporary result,
    // which lasts until the whole comparison is done.
    for (const auto& c : cases) EXPECT_EQ(rowsLines(chooseSessionExportRows(c.rows, names, c.splits)), c.lines) << c.what;
}

TEST(SessionExportRows, WorkbookBlocks) {
    const SessionExportLookups l = SessionExportLookups::of(rowsSession());
    // Flattens the blocks into one list, so the order of the blocks and of the lines within them
    // is checked together. Reading the distance without a test relies on rowsRow setting it and on
    // the combined rows having one.
    auto blocks = [&](const std::vector<SessionDataModel>& rows, bool splits) {
        std::vector<QString> out;
        for (const auto& b : ExcelExportService::groupByPlayer(rows, l.names, l.positions, l.splitNames, splits))
            for (const auto& line : b.rows)
                out.push_back(QStringLiteral("%1|%2|%3|%4").arg(b.name, b.position.value_or("-"), line.splitName).arg(*line.data.total_distance_m));
        return out;
    };
    // Here drill rows alone still give a full line, 100 + 50 = 150, where the report gives none
    // with splits off. A stored 900 gives way to 40 + 60 = 100. A first row without a kind takes
    // the place of the full row, so 11 is expected and the later 22 gives no line. Rows without a
    // player come last this time, because "unknown" sorts after "Zed".
    const ExportRowsCase cases[] = {
        {"only drill rows, splits off: a full line from the splits",
         {rowsRow("ben", "DRILL", "d1", 100), rowsRow("ben", "DRILL", "d2", 50)}, false, {"Ben|-|Full Session|150"}},
        {"splits on: unknown drill named by its id, none by \"unknown\"",
         {rowsRow("ann", "FULL", nullptr, 900), rowsRow("ann", "DRILL", "x9", 40), rowsRow("ann", "DRILL", nullptr, 60)},
         true,
         {"Ann Archer|CB|Full Session|100", "Ann Archer|CB|x9|40", "Ann Archer|CB|unknown|60"}},
        {"a first row without a kind is the full row", {rowsRow("ben", nullptr, nullptr, 11), rowsRow("ben", "FULL", nullptr, 22)}, true,
         {"Ben|-|Full Session|11"}},
        {"blocks by name; rows without a player under \"unknown\"",
         {rowsRow(nullptr, "FULL", nullptr, 1), rowsRow("zero", "FULL", nullptr, 2), rowsRow("ann", "FULL", nullptr, 3)},
         false,
         {"Ann Archer|CB|Full Session|3", "Zed|-|Full Session|2", "unknown|-|Full Session|1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(blocks(c.rows, c.splits), c.lines) << c.what;
}

TEST(SessionExportRows, HeadingsAndMomentumFallback) {
    const MetricColumnDef momentum{QStringLiteral("momentum_peak"), QStringLiteral("Momentum Potential"), QStringLiteral("kg·m/s"),
                                   [](const SessionDataModel& r) { return r.momentum_peak; }, {}};
    // Needs no reader or formatter, since it is used for its heading alone.
    const MetricColumnDef distance{QStringLiteral("total_distance_m"), QStringLiteral("Distance"), QStringLiteral("m"), {}, {}};
    const MetricColumnDef impacts{QStringLiteral("impact_count"), QStringLiteral("Impacts"), QString(), {}, {}};
    // The column's own unit is m, so "km" shows that the heading follows the chosen unit.
    EXPECT_EQ(exportColumnHeading(distance, DistanceUnit::kilometers, SpeedUnit::kmh), "Distance (km)");
    EXPECT_EQ(exportColumnHeading(impacts, DistanceUnit::kilometers, SpeedUnit::kmh), "Impacts");

    const QHash<QString, double> weights = SessionExportLookups::of(rowsSession()).weights;
    // Sets just the two fields the fallback looks at: the top speed in m/s and the stored peak.
    auto row = [](const char* player, std::optional<double> top, std::optional<double> stored) {
        SessionDataModel r = rowsRow(player, "FULL", nullptr, 0);
        r.max_speed_ms = top;
        r.momentum_peak = stored;
        return r;
    };
    // 80 × 8 = 640 is the computed value; the stored 512 differs from it on purpose, so the case
    // shows which of the two was used. The remaining cases each lack one factor and expect no
    // value, not 0.
    const struct {
        const char* what;
        SessionDataModel row;
        std::optional<double> value;
    } cases[] = {
        {"80 kg at 8 m/s", row("ann", 8.0, std::nullopt), 640.0},
        {"a stored value stands", row("ann", 8.0, 512.0), 512.0},
        {"weight 0 leaves it missing", row("zero", 8.0, std::nullopt), std::nullopt},
        {"no weight", row("ben", 8.0, std::nullopt), std::nullopt},
        {"no top speed", row("ann", std::nullopt, std::nullopt), std::nullopt},
    };
    // The speed unit is km/h, yet 640 is expected: the product uses the stored 8 m/s, not 28.8
    // km/h, which would give 2304.
    for (const auto& c : cases) EXPECT_EQ(exportCellValue(momentum, c.row, DistanceUnit::meters, SpeedUnit::kmh, weights), c.value) << c.what;
}

TEST(SessionExportRows, DateLabelFromTheSessionElseTheEarliestRow) {
    SessionModel s;
    // The earliest row is neither first nor last, and the last has no creation time, so taking
    // either end of the list would fail.
    std::vector<SessionDataModel> rows = {SessionDataModel{.created_at = DateTime::utc(2026, 3, 4, 12)},
                                          SessionDataModel{.created_at = DateTime::utc(2026, 3, 2, 23)}, SessionDataModel{}};
    EXPECT_EQ(resolveSessionDateLabel(s, {}), QString());
    // 23:00 UTC lies close to midnight, so a shift to a zone further east would turn the label
    // into 3 March.
    EXPECT_EQ(resolveSessionDateLabel(s, rows), "2026-03-02"); // as it stands, no conversion
    // Once the session has a date of its own, the same rows no longer count.
    s.date = DateTime::local(2026, 2, 27, 9);
    EXPECT_EQ(resolveSessionDateLabel(s, rows), "2026-02-27");
}

} // namespace
} // namespace kv
