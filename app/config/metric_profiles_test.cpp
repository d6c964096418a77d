/*
 * Pins down the built-in metric profiles and the value types they are made of: speed bands,
 * intensity bands, patches and stored overrides. The profile tests compare whole presets with
 * literal tables, so any change to a threshold, band or column list has to be repeated here. The
 * patch and override tests follow a change along its path: a diff against a base profile, JSON out
 * and back in, then application to a profile. Across the JSON tests one line is drawn between
 * missing values, which get defaults, and values of the wrong type, which mostly throw. The last
 * two tests cover column selection and the grouping of the catalogue.
 */
#include "app/config/metric_profiles.h"
#include "app/models/session_data_model.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
// Parsing the expected text as well lets the tests compare dumps, so spaces and line breaks in a
// literal do not matter.
Json j(const char* text) { return parseJson(std::string_view(text)); }
// Takes the bands by value so that a braced list can be written at the call.
SpeedBandScheme scheme(std::vector<SpeedBand> bands) { return SpeedBandScheme{std::move(bands)}; }
} // namespace

// The general profile is the base of all sport profiles, so its catalogue and intensity bands
// checked here reach each of them.
TEST(MetricProfiles, GeneralProfile) {
    const auto& g = generalMetricProfile();
    EXPECT_EQ(g.id, "general");
    EXPECT_FALSE(g.sport);
    EXPECT_TRUE(g.highlightMetrics.empty());
    ASSERT_EQ(g.visibleColumns.size(), 11u);
    // The general profile's own column is expected, with kilometres. The sport profiles are
    // checked below for the catalogue's "Total Distance" under the same key.
    EXPECT_EQ(g.visibleColumns[0]->label, "Distance");
    EXPECT_EQ(g.visibleColumns[0]->unit, "km");
    EXPECT_EQ(g.visibleColumns, playertekColumns());
    // This is the size of the whole catalogue, not of the 11 columns shown by default. Adding a
    // catalogue column changes this number.
    EXPECT_EQ(g.allColumns.size(), 46u);
    EXPECT_EQ(g.thresholds, MetricThresholds::defaults());
    // The open upper bound of the last band prints as the infinity sign. The text holds non-ASCII
    // characters, hence the conversion from UTF-8.
    EXPECT_EQ(g.speedBands.toString(), QString::fromUtf8(
        "SpeedBandScheme(SpeedBand(Walking, 0.0–2.0 m/s), SpeedBand(Jogging, 2.0–4.0 m/s), "
        "SpeedBand(Running, 4.0–5.5 m/s), SpeedBand(HSR, 5.5–7.0 m/s), SpeedBand(Sprint, 7.0–∞ m/s))"));
    EXPECT_EQ(g.intensity, (IntensityBands{10, 15}));
}

// Runs one table row per sport through the same checks. The presets are compared twice: as a whole
// with the function's result, which shows that the profile uses it, and value by value with the
// literals, which shows that the preset itself did not change.
TEST(MetricProfiles, SportProfiles) {
    struct Case { const char* sport; const MetricThresholds* thresholds; double sprint, hsr, activity, jogRun;
                  const char* label; size_t columns; const char* bands; };
    const Case cases[] = {
        {"rugby", &rugbySeniorThresholds(), 7.0, 5.0, 2.0, 4.0, "Rugby Union (Senior, Men)", 14,
         R"([{"name":"Walking","minMs":0.0,"maxMs":2.0},{"name":"Jogging","minMs":2.0,"maxMs":4.0},{"name":"Running","minMs":4.0,"maxMs":5.0},{"name":"HSR","minMs":5.0,"maxMs":7.0},{"name":"Sprint","minMs":7.0}])"},
        {"netball", &netballSeniorThresholds(), 4.17, 1.67, 1.67, 2.92, "Netball (Senior)", 14,
         R"([{"name":"Band 1","minMs":0.0,"maxMs":1.67},{"name":"Band 2","minMs":1.67,"maxMs":4.17},{"name":"Band 3","minMs":4.17}])"},
        {"soccer", &soccerSeniorThresholds(), 7.0, 5.5, 2.0, 4.0, "Soccer (Senior)", 13,
         R"([{"name":"Walking","minMs":0.0,"maxMs":2.0},{"name":"Jogging","minMs":2.0,"maxMs":4.0},{"name":"Running","minMs":4.0,"maxMs":5.5},{"name":"HSR","minMs":5.5,"maxMs":7.0},{"name":"Sprint","minMs":7.0}])"},
        {"hockey", &hockeySeniorThresholds(), 8.33, 5.28, 2.0, 5.28, "Field Hockey (Senior)", 14,
         R"([{"name":"Low-speed","minMs":0.0,"maxMs":5.28},{"name":"HSR","minMs":5.28,"maxMs":6.67},{"name":"VHSR","minMs":6.67,"maxMs":8.33},{"name":"Sprint","minMs":8.33}])"},
        {"cricket", &cricketSeniorThresholds(), 6.5, 5.0, 2.0, 3.5, "Cricket (Senior)", 10,
         R"([{"name":"Walking","minMs":0.0,"maxMs":2.0},{"name":"Jogging","minMs":2.0,"maxMs":3.5},{"name":"Running","minMs":3.5,"maxMs":5.0},{"name":"HSR","minMs":5.0,"maxMs":6.5},{"name":"Sprint","minMs":6.5}])"},
    };
    // Checks the order as well as the names, because sportsForMetricKey returns sports in this
    // order.
    EXPECT_EQ(sportMetricProfiles().keys(), (QStringList{"rugby", "netball", "soccer", "hockey", "cricket"}));
    for (const auto& c : cases) {
        // Adds the sport to the message of a failed check, since the checks in the loop are the
        // same lines for every row.
        SCOPED_TRACE(c.sport);
        const auto* p = sportMetricProfiles().find(c.sport);
        // Must be a fatal check: the lines after it dereference the pointer.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->id, c.sport);
        EXPECT_EQ(p->sport, QString(c.sport));
        // The sport must have a configuration here, as the lookup result is dereferenced. An empty
        // list from sportProfile's fallback passes only if the configured list is empty too.
        EXPECT_EQ(p->highlightMetrics, sportConfigs().find(c.sport)->highlightMetrics);
        EXPECT_EQ(p->visibleColumns.size(), c.columns);
        EXPECT_EQ(p->visibleColumns[0]->label, "Total Distance"); // the catalogue's column, in metres
        // Neither the catalogue nor the intensity bands are set by the sport profiles; these two
        // checks show that they arrive from the general profile.
        EXPECT_EQ(p->allColumns, allMetricColumns());
        EXPECT_EQ(p->intensity, (IntensityBands{10, 15}));
        EXPECT_EQ(p->thresholds, *c.thresholds);
        EXPECT_DOUBLE_EQ(p->thresholds.sprintThresholdMs, c.sprint);
        EXPECT_DOUBLE_EQ(p->thresholds.hsrThresholdMs, c.hsr);
        EXPECT_DOUBLE_EQ(p->thresholds.activityThresholdMs, c.activity);
        EXPECT_DOUBLE_EQ(p->thresholds.jogRunBoundaryMs, c.jogRun);
        // No sport sets this limit, so 25.5 shows that values not named in a preset survive the
        // copy from the defaults.
        EXPECT_DOUBLE_EQ(p->thresholds.hmldWkg, 25.5);
        EXPECT_EQ(p->thresholds.label, QString(c.label));
        // The dumps are compared as text, so names, edges, band order and the missing maxMs of the
        // open band all have to match.
        EXPECT_EQ(p->speedBands.toJson().dump(), j(c.bands).dump());
    }
    // Soccer stands for all sports here: its full key order is checked, while the table only
    // checks the number of columns and the first one.
    EXPECT_EQ(metricColumnKeys(soccerColumns()),
              (QStringList{"total_distance_m", "distance_per_min", "hsr_distance_m", "sprint_distance_m", "sprint_efforts",
                           "accelerations_3ms", "decelerations_3ms", "cod_count", "metabolic_power_avg",
                           "movement_area_m2", "peak_distance_3min_m", "max_speed_ms", "player_load"}));
    // A good key in front does not help; one unknown key makes the whole list fail. Applying a
    // patch is more lenient and skips such keys, as tested further down.
    EXPECT_THROW(_columns({"total_distance_m", "no_such_metric"}), std::logic_error);
}

// Covers reading and writing of bands, the tolerance of equalsApprox and the scaling of a whole
// scheme.
TEST(SpeedBands, JsonApproxAndScaling) {
    const SpeedBand open{"Sprint", 7.0};
    // An open band has no maxMs at all in JSON, not a null. Reading it back must give an open band
    // again.
    EXPECT_EQ(open.toJson().dump(), R"({"name":"Sprint","minMs":7.0})");
    EXPECT_EQ(SpeedBand::fromJson(open.toJson()), open);
    // A missing minMs becomes 0, and a whole number is accepted where a speed is expected.
    EXPECT_EQ(SpeedBand::fromJson(j(R"({"name":"X","maxMs":2})")), (SpeedBand{"X", 0.0, 2.0}));
    // Even an empty object is a valid band: no name, from 0, open at the top.
    EXPECT_EQ(SpeedBand::fromJson(j("{}")), (SpeedBand{"", 0.0}));
    EXPECT_EQ(open.toString(), QString::fromUtf8("SpeedBand(Sprint, 7.0–∞ m/s)"));
    // A name or speed that is present with the wrong type throws; it is not replaced by the
    // default a missing one would get. Even "4" in quotes is not accepted as a number.
    EXPECT_THROW(SpeedBand::fromJson(j(R"({"name": 3})")), RowFormatException);
    EXPECT_THROW(SpeedBand::fromJson(j(R"({"minMs": "4"})")), RowFormatException);
    // One bad element makes the whole scheme fail, although the first band alone would be
    // readable.
    EXPECT_THROW(SpeedBandScheme::fromJson(j(R"([{"name":"A"}, 5])")), RowFormatException);
    // A band with an upper bound differs from an open one with the same name and start, and the
    // hash takes the bound into account too.
    EXPECT_NE(open, (SpeedBand{"Sprint", 7.0, 9.0}));
    EXPECT_NE(open.hashCode(), (SpeedBand{"Sprint", 7.0, 9.0}).hashCode());

    struct Case { SpeedBand a; SpeedBand b; bool approx; };
    // The rows place the tolerance for bounds between 0.02 and 0.04 m/s: 5.52 passes for 5.5, but
    // 5.54 does not. An open band never matches a closed one here, and names must agree in upper
    // and lower case.
    const Case cases[] = {
        {{"HSR", 5.5, 7.0}, {"HSR", 5.52, 7.0}, true},
        {{"HSR", 5.5, 7.0}, {"HSR", 5.54, 7.0}, false},
        {{"HSR", 5.5, 7.0}, {"HSR", 5.5, 7.02}, true},
        {{"HSR", 5.5, 7.0}, {"HSR", 5.5}, false},
        {{"HSR", 5.5}, {"HSR", 5.51}, true},
        {{"HSR", 5.5, 7.0}, {"Hsr", 5.5, 7.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b.toString().toStdString());
        EXPECT_EQ(c.a.equalsApprox(c.b), c.approx);
    }

    // Scaling multiplies each bound and keeps the names: 5.28 x 0.9 = 4.752, 6.67 x 0.9 = 6.003
    // and 8.33 x 0.9 = 7.497. Shared edges stay shared, since both sides get the same factor.
    const auto hockey = sportMetricProfiles().find("hockey")->speedBands.scaled(0.9);
    const SpeedBandScheme expected = scheme({{"Low-speed", 0, 4.752}, {"HSR", 4.752, 6.003}, {"VHSR", 6.003, 7.497},
                                             {"Sprint", 7.497}});
    EXPECT_EQ(hockey.bandCount(), 4);
    EXPECT_TRUE(hockey.equalsApprox(expected));
    // There is no bound to scale in the last band, so it has to stay open.
    EXPECT_FALSE(hockey.bands[3].maxMs);
    // Much tighter than equalsApprox, to show that the product is not rounded to two decimals, for
    // example to 7.50.
    EXPECT_NEAR(hockey.bands[2].maxMs.value(), 7.497, 1e-9);
    // A scheme with fewer bands is not equal, even though its one band matches.
    EXPECT_FALSE(hockey.equalsApprox(scheme({{"Low-speed", 0, 4.752}})));
    EXPECT_EQ(SpeedBandScheme::fromJson(hockey.toJson()), hockey);
}

// Each of the two limits has its own default, 10 for amber and 15 for red, and reading or copying
// may set one without the other.
TEST(IntensityBands, ReadCopyAndApprox) {
    EXPECT_EQ(IntensityBands::fromJson(j("{}")), (IntensityBands{10, 15}));
    // Only red is given, so amber falls back to 10. The copy two lines down does the same from an
    // existing object.
    EXPECT_EQ(IntensityBands::fromJson(j(R"({"redMinHmldPerMin": 18})")), (IntensityBands{10, 18}));
    EXPECT_THROW(IntensityBands::fromJson(j(R"({"amberMinHmldPerMin": "9"})")), RowFormatException);
    EXPECT_EQ(IntensityBands{}.copyWith({.redMinHmldPerMin = 20}), (IntensityBands{10, 20}));
    EXPECT_EQ(IntensityBands{}.toJson().dump(), R"({"amberMinHmldPerMin":10.0,"redMinHmldPerMin":15.0})");
    EXPECT_EQ(IntensityBands{}.toString(), "IntensityBands(amber: 10.0, red: 15.0)");
    // A difference of 0.05 still counts as equal, 0.07 or 0.1 does not. Both limits have to be
    // close for the result to be true.
    EXPECT_TRUE(IntensityBands{}.equalsApprox({10.05, 15}));
    EXPECT_FALSE(IntensityBands{}.equalsApprox({10.07, 15}));
    EXPECT_FALSE(IntensityBands{}.equalsApprox({10, 14.9}));
}

// A patch holds only what differs from its base profile. The test makes one from unchanged
// settings, one from a new column order alone and one from real changes, then applies the last
// two.
TEST(MetricProfilePatch, DiffAndApply) {
    const auto& soccer = *sportMetricProfiles().find("soccer");
    const QStringList baseKeys = metricColumnKeys(soccer.visibleColumns);

    // Handing the base's own values back must leave nothing to store.
    EXPECT_TRUE(MetricProfilePatch::diff(soccer, soccer.intensity, soccer.speedBands, baseKeys).isEmpty());

    // Moves the first column to the end, so the set of keys is unchanged and only the order
    // differs.
    QStringList reordered = baseKeys;
    reordered.move(0, reordered.size() - 1);
    // The edge between Running and HSR moves from 5.5 to 5.52, which is within the tolerance of
    // equalsApprox and therefore must not be recorded.
    const auto nearlySame = scheme({{"Walking", 0, 2}, {"Jogging", 2, 4}, {"Running", 4, 5.52}, {"HSR", 5.52, 7},
                                    {"Sprint", 7}});
    // The intensity differs by 0.05 and the bands by 0.02, both small enough to count as
    // unchanged. Column order has no such tolerance, so it is the one part recorded. The call
    // passes no thresholds, so a diff has none to report.
    const auto onlyOrder = MetricProfilePatch::diff(soccer, {10.05, 15}, nearlySame, reordered);
    EXPECT_FALSE(onlyOrder.speedBands || onlyOrder.intensity || onlyOrder.thresholds);
    EXPECT_EQ(onlyOrder.visibleColumns, reordered);
    EXPECT_EQ(metricColumnKeys(onlyOrder.applyTo(soccer).visibleColumns), reordered);

    // An empty key list differs from the base and means that every column is switched off. It is
    // kept as a list that is present but empty, which is not the same as an absent one.
    const auto changed = MetricProfilePatch::diff(soccer, {12, 18}, soccer.speedBands.scaled(0.9), {});
    ASSERT_TRUE(changed.intensity && changed.speedBands && changed.visibleColumns);
    EXPECT_TRUE(changed.visibleColumns->isEmpty());
    // An empty list is not written to JSON; in memory it is still there, and applying the patch
    // uses it.
    EXPECT_FALSE(changed.toJson().contains("visibleColumns"));
    const auto applied = changed.applyTo(soccer);
    EXPECT_TRUE(applied.visibleColumns.empty()); // every column switched off
    EXPECT_EQ(applied.intensity, (IntensityBands{12, 18}));
    // Parts the patch does not hold, here thresholds, catalogue and highlights, must come through
    // from the base untouched.
    EXPECT_EQ(applied.thresholds, soccer.thresholds);
    EXPECT_EQ(applied.allColumns, soccer.allColumns);
    EXPECT_EQ(applied.highlightMetrics, soccer.highlightMetrics);

    // Keys the catalogue does not know are skipped, and the rest keep the patch's order: maximum
    // speed stays in front of total distance. effectiveMetricColumns would return these two in
    // catalogue order instead.
    MetricProfilePatch withUnknown{.visibleColumns = QStringList{"max_speed_ms", "no_such_metric", "total_distance_m"}};
    EXPECT_EQ(metricColumnKeys(withUnknown.applyTo(soccer).visibleColumns), (QStringList{"max_speed_ms", "total_distance_m"}));
    // The general profile offers the catalogue's columns, so the patch shows total distance in metres.
    EXPECT_EQ(withUnknown.applyTo(generalMetricProfile()).visibleColumns[1]->label, "Total Distance");

    // For isEmpty a present but empty key list counts as no change. Intensity bands count as soon
    // as they are present, even with the default values 10 and 15.
    const MetricProfilePatch emptyKeys{.visibleColumns = QStringList{}};
    EXPECT_TRUE(emptyKeys.isEmpty());
    EXPECT_FALSE(MetricProfilePatch{.intensity = IntensityBands{}}.isEmpty());
}

// Reads all four sections, writes them back, and then shows which malformed input is ignored and
// which throws.
TEST(MetricProfilePatch, JsonForm) {
    // The sections themselves have camel-case names, while the fields within thresholds are
    // written with underscores. Intensity gives only amber, so red is filled in as 15.
    const auto p = MetricProfilePatch::fromJson(j(R"({
        "speedBands": [{"name": "Slow", "minMs": 0, "maxMs": 3}, {"name": "Fast", "minMs": 3}],
        "intensity": {"amberMinHmldPerMin": 11},
        "thresholds": {"sprint_threshold_ms": 6.0, "sprint_mode": "percent_of_max"},
        "visibleColumns": ["max_speed_ms", 7]})"));
    ASSERT_TRUE(p.speedBands && p.intensity && p.thresholds && p.visibleColumns);
    EXPECT_EQ(p.speedBands->bandCount(), 2);
    EXPECT_EQ(*p.intensity, (IntensityBands{11, 15}));
    EXPECT_EQ(p.thresholds->sprintMode, ThresholdMode::percentOfMax);
    // A key that is a number in JSON is turned into text instead of being dropped, so 7 becomes
    // "7".
    EXPECT_EQ(*p.visibleColumns, (QStringList{"max_speed_ms", "7"}));
    // Compares the JSON before and after another round trip, so defaults filled in on the first
    // read must stay as they are on the second.
    EXPECT_EQ(MetricProfilePatch::fromJson(p.toJson()).toJson().dump(), p.toJson().dump());
    EXPECT_TRUE(p.toString().startsWith("MetricProfilePatch({\"speedBands\":"));

    // A section of the wrong kind as a whole, such as a number for intensity or an empty band
    // list, is treated as absent and does not throw.
    const auto ignored = MetricProfilePatch::fromJson(
        j(R"({"speedBands": [], "intensity": 3, "thresholds": "x", "visibleColumns": {}})"));
    EXPECT_TRUE(ignored.isEmpty());
    EXPECT_FALSE(ignored.speedBands || ignored.intensity || ignored.thresholds || ignored.visibleColumns);
    // The leniency ends inside a section: once the list or object has the right kind, a bad
    // element or field throws.
    EXPECT_THROW(MetricProfilePatch::fromJson(j(R"({"speedBands": [3]})")), RowFormatException);
    EXPECT_THROW(MetricProfilePatch::fromJson(j(R"({"thresholds": {"hmld_wkg": "x"}})")), RowFormatException);
}

// Checks that a stored override reads the same whether its patch is an object or a JSON string,
// which fields are written back, and how incomplete or broken rows are handled.
TEST(MetricProfileOverride, ReadsRowsAndLocalCopies) {
    const char* patch = R"({"intensity": {"amberMinHmldPerMin": 12, "redMinHmldPerMin": 16}})";
    // The empty updated_at stands for "no time" and has to give an empty value, not an error. No
    // session_id is given, so that stays empty as well.
    const Json asObject = {{"id", "o1"}, {"team_id", "t1"}, {"sport", "soccer"}, {"age_group", "U16"},
                           {"overrides", j(patch)}, {"created_at", "2024-03-05T10:00:00Z"}, {"updated_at", ""}};
    // Only the form of the patch changes: the same JSON, now as one string value. Everything else
    // is equal, so the two results must write identical JSON.
    Json asText = asObject;
    asText["overrides"] = patch;
    const auto a = MetricProfileOverride::fromJson(asObject);
    const auto b = MetricProfileOverride::fromJson(asText);
    EXPECT_EQ(a.toJson().dump(), b.toJson().dump());
    EXPECT_EQ(*a.overrides.intensity, (IntensityBands{12, 16}));
    EXPECT_TRUE(a.createdAt);
    EXPECT_FALSE(a.updatedAt);
    EXPECT_FALSE(a.sessionId);
    // The override names soccer, yet applying it to the general profile works: applyTo changes the
    // profile it is given and does not require the sport to match.
    EXPECT_EQ(a.applyTo(generalMetricProfile()).intensity, (IntensityBands{12, 16}));

    const Json written = a.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    // Checks names and order. session_id and label are written although the row had neither, while
    // updated_at is left out because it has no value.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "team_id", "session_id", "sport", "age_group", "overrides", "label",
                                              "created_at"}));
    EXPECT_TRUE(written["session_id"].is_null());
    // Goes through text this time, so the string form of a whole override is read back too.
    EXPECT_EQ(MetricProfileOverride::fromJsonString(jsonText(written)).toJson().dump(), written.dump());
    EXPECT_EQ(a.toString(),
              "MetricProfileOverride(team: t1, session: null, sport: soccer, age: U16, overrides: "
              "MetricProfilePatch({\"intensity\":{\"amberMinHmldPerMin\":12.0,\"redMinHmldPerMin\":16.0}}))");

    struct Case { const char* row; bool emptyPatch; };
    // Patches of the wrong kind, null or missing give an empty patch; a string is decoded first,
    // and "[1,2]" then turns out not to be an object. In the last row the numeric created_at is
    // ignored while the patch is kept. None of the rows has an id, so none may be written.
    const Case cases[] = {
        {R"({"overrides": 5})", true},
        {R"({"overrides": "[1,2]"})", true},
        {R"({"overrides": null})", true},
        {R"({})", true},
        {R"({"overrides": {"visibleColumns": ["hie_count"]}, "created_at": 12})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto o = MetricProfileOverride::fromJson(j(c.row));
        EXPECT_EQ(o.overrides.isEmpty(), c.emptyPatch);
        EXPECT_FALSE(o.createdAt);
        EXPECT_FALSE(o.toJson().contains("id"));
    }
    // A string that is not valid JSON throws, in contrast to one that is valid but not an object.
    // Valid JSON that is no object also throws when it is the whole row, as the "[]" below shows.
    EXPECT_THROW(MetricProfileOverride::fromJson(j(R"({"overrides": "{broken"})")), FormatException);
    EXPECT_THROW(MetricProfileOverride::fromJsonString("not json"), FormatException);
    EXPECT_THROW(MetricProfileOverride::fromJsonString("[]"), RowFormatException);
    EXPECT_THROW(MetricProfileOverride::fromJson(j(R"({"team_id": 4})")), RowFormatException);
}

// Goes through the flag combinations with one selection, then shows what an empty selection means.
TEST(MetricProfiles, EffectiveColumns) {
    const auto& soccer = *sportMetricProfiles().find("soccer");
    // The set has no order and holds one unknown key, so the expected lists below can only come
    // from the order and the content of the catalogue.
    const QSet<QString> selected{"max_speed_ms", "total_distance_m", "not_a_metric"};
    EXPECT_EQ(effectiveMetricColumns(soccer, selected, false, false), soccer.visibleColumns);
    // Either flag alone, or both, leads to the same result; which of them is set makes no
    // difference.
    for (auto [session, user] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        EXPECT_EQ(metricColumnKeys(effectiveMetricColumns(soccer, selected, session, user)),
                  (QStringList{"total_distance_m", "max_speed_ms"}));
    }
    // An empty saved selection shows no columns. It does not fall back to the profile's defaults.
    EXPECT_TRUE(effectiveMetricColumns(soccer, {}, true, false).empty());
}

// Covers the lookup from metric to sports and the grouping that is built on it.
TEST(MetricProfiles, SportsForMetricsAndCatalogueGroups) {
    EXPECT_EQ(sportsForMetricKey("total_distance_m"), (QStringList{"rugby", "netball", "soccer", "hockey", "cricket"}));
    EXPECT_EQ(sportsForMetricKey("jump_count"), (QStringList{"netball"}));
    EXPECT_EQ(sportsForMetricKey("movement_area_m2"), (QStringList{"netball", "soccer", "hockey"}));
    // No sport shows this metric by default, which is why it stays in the sport-specific group
    // whatever sport is preferred.
    EXPECT_TRUE(sportsForMetricKey("cod_severity_avg").isEmpty());

    // Without a preferred sport the groups come back unfiltered, so they serve below as the full
    // reference.
    const auto all = catalogGroupsForPreferredSports({});
    EXPECT_EQ(all.keys(), (QStringList{"DISTANCE", "SPEED", "ACCELERATION", "INTENSITY", "SCORES", "POWER & IMPACT",
                                       "METABOLIC", "SPORT-SPECIFIC"}));
    QStringList everyKey;
    for (const auto& [title, keys] : all) everyKey += keys;
    QStringList catalogue;
    for (const auto& c : allMetricColumns()) catalogue << c->key;
    // Sorted copies are compared because the groups are arranged differently from the catalogue.
    // Lists are used instead of sets so that a key in two groups would show up as a difference.
    QStringList sortedEvery = everyKey, sortedCatalogue = catalogue;
    sortedEvery.sort();
    sortedCatalogue.sort();
    EXPECT_EQ(sortedEvery, sortedCatalogue); // each key once
    EXPECT_EQ(all.find("SPORT-SPECIFIC")->size(), 14);

    const auto netball = catalogGroupsForPreferredSports({"netball"});
    // Six of the nine keys are shown by netball. The other three, cod_severity_avg and the peaks
    // over 1 and 5 minutes, are shown by no sport. The 3-minute peak is gone because rugby, soccer
    // and hockey show it but netball does not.
    EXPECT_EQ(*netball.find("SPORT-SPECIFIC"),
              (QStringList{"acceleration_index", "jump_count", "jump_load", "movement_area_m2", "cod_count",
                           "cod_severity_avg", "lateral_movement_distance_m", "peak_distance_1min_m",
                           "peak_distance_5min_m"}));
    // The filter may touch only one group; the other seven must equal the unfiltered ones.
    for (const auto& [title, keys] : netball) {
        if (title != "SPORT-SPECIFIC") {
            EXPECT_EQ(keys, *all.find(title));
        }
    }
    // Sport values compare exactly.
    EXPECT_EQ(catalogGroupsForPreferredSports({"Netball"}).find("SPORT-SPECIFIC")->size(), 3);
}
