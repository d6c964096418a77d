/*
 * Pins the glossary's content and its lookup rules against the real built-in catalogue, with no
 * fixture or mock data. The tests read the shared instance without changing it, so they can run in
 * any order. Some check literal counts, positions and texts, so an edit to the entries may need a
 * matching edit here; others compare the glossary with the metric catalogue and its column units.
 */
#include "app/config/metric_catalog.h"
#include "app/config/metric_profiles.h"
#include "app/config/metrics_glossary_service.h"

#include <QSet>
#include <gtest/gtest.h>
#include <map>

using namespace kv;

namespace {

// Keeps order and duplicates, so callers can compare sequences or detect repeated keys.
QStringList glossaryKeys(const std::vector<MetricDefinition>& list) {
    QStringList out;
    for (const auto& m : list) out << m.key;
    return out;
}

} // namespace

TEST(MetricsGlossaryService, CatalogueHasFiftyThreeUniqueEntriesInOrder) {
    const auto& all = MetricsGlossaryService::instance().metrics();
    // A fatal check, because the fixed indexes 12 and 31 below would read past the end of a
    // shorter list.
    ASSERT_EQ(all.size(), 53u);
    EXPECT_EQ(all.front().key, QStringLiteral("total_distance_m"));
    EXPECT_EQ(all[12].key, QStringLiteral("max_speed_ms"));
    EXPECT_EQ(all[31].key, QStringLiteral("acceleration_index"));
    EXPECT_EQ(all.back().key, QStringLiteral("work_ratio"));
    const QStringList keys = glossaryKeys(all);
    // The set collapses repeated keys, so one duplicate among the 53 entries would give a size of
    // 52.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 53);
    std::map<MetricCategory, int> perCategory;
    std::map<MetricComplexity, int> perLevel;
    for (const auto& m : all) {
        ++perCategory[m.category];
        ++perLevel[m.complexity];
        // Every entry explains itself; related keys name other entries.
        EXPECT_FALSE(m.shortDescription.isEmpty()) << m.key.toStdString();
        EXPECT_FALSE(m.description.isEmpty()) << m.key.toStdString();
        EXPECT_FALSE(m.whyItMatters.isEmpty()) << m.key.toStdString();
        EXPECT_FALSE(m.howToInterpret.isEmpty()) << m.key.toStdString();
        EXPECT_FALSE(m.keywords.isEmpty()) << m.key.toStdString();
        // A related key must match an entry's key exactly, so renaming a metric also means
        // updating the entries that refer to it.
        for (const auto& r : m.relatedMetrics) EXPECT_TRUE(keys.contains(r)) << m.key.toStdString() << " -> " << r.toStdString();
        // Comparing the two booleans checks both directions: this one entry must have sport norms,
        // and no other entry may.
        EXPECT_EQ(m.sportNorms.has_value(), m.key == QLatin1String("hsr_distance_m")) << m.key.toStdString();
    }
    // The six category counts add up to 53 (18 + 3 + 7 + 14 + 8 + 3), so no entry can sit in a
    // category not listed here. The three levels do the same with 20 + 21 + 12. Adding an entry
    // therefore changes the total, one category and one level.
    EXPECT_EQ(perCategory[MetricCategory::distance], 18);
    EXPECT_EQ(perCategory[MetricCategory::speed], 3);
    EXPECT_EQ(perCategory[MetricCategory::acceleration], 7);
    EXPECT_EQ(perCategory[MetricCategory::intensity], 14);
    EXPECT_EQ(perCategory[MetricCategory::load], 8);
    EXPECT_EQ(perCategory[MetricCategory::quality], 3);
    EXPECT_EQ(perLevel[MetricComplexity::basic], 20);
    EXPECT_EQ(perLevel[MetricComplexity::intermediate], 21);
    EXPECT_EQ(perLevel[MetricComplexity::advanced], 12);
}

TEST(MetricsGlossaryService, EveryCatalogueMetricHasAnEntry) {
    const auto& glossary = MetricsGlossaryService::instance();
    // The check runs one way: a catalogue key without a glossary entry fails, while a glossary
    // entry missing from these groups passes.
    for (const auto& [group, keys] : catalogGroupsForPreferredSports({}))
        for (const auto& key : keys) EXPECT_TRUE(glossary.getById(key)) << group.toStdString() << ": " << key.toStdString();
}

TEST(MetricsGlossaryService, EntriesGivenInFull) {
    const auto& g = MetricsGlossaryService::instance();
    // Held by value because getById() returns a temporary optional; a reference into it would
    // dangle after this statement.
    const auto total = *g.getById(QStringLiteral("total_distance_m"));
    EXPECT_EQ(total.name, QStringLiteral("Total Distance"));
    EXPECT_FALSE(total.abbreviation);
    EXPECT_EQ(total.unit, QStringLiteral("m"));
    // Stops the test here if the range is absent, since the next lines dereference it.
    ASSERT_TRUE(total.typicalRange);
    EXPECT_EQ(total.typicalRange->max, 15000);
    EXPECT_EQ(total.typicalRange->low, 3000);
    EXPECT_EQ(total.typicalRange->typical, QStringLiteral("Training: 4-8km, Match: 8-12km for field players"));
    EXPECT_EQ(total.relatedMetrics, (QStringList{"distance_per_min", "hmld_distance_m", "activity_distance_2ms"}));
    const auto hsr = *g.getById(QStringLiteral("hsr_distance_m"));
    ASSERT_TRUE(hsr.sportNorms);
    EXPECT_EQ(*hsr.sportNorms->find(QStringLiteral("Rugby")), QStringLiteral("Backs: 500-900m, Forwards: 300-600m"));
    EXPECT_EQ(*g.getById(QStringLiteral("session_intensity"))->calculation,
              QStringLiteral("Based on HMLD per minute: GREEN if HMLD/min < 10, AMBER if 10-15, RED if > 15."));
    const auto power = *g.getById(QStringLiteral("power_play_count"));
    EXPECT_FALSE(power.calculation);
    EXPECT_TRUE(power.searchableText().contains(QStringLiteral("  "))); // the empty calculation part
    EXPECT_EQ(g.getById(QStringLiteral("load_score"))->shortDescription,
              QStringLiteral("Session intensity score per minute (arbitrary units), not total volume."));
    EXPECT_EQ(g.getById(QStringLiteral("acceleration_index"))->unit, QStringLiteral("/10m"));
}

TEST(MetricsGlossaryService, SearchLookupAndCategories) {
    const auto& g = MetricsGlossaryService::instance();
    // A null QString counts as empty, so this takes the early return that yields the whole
    // catalogue.
    EXPECT_EQ(g.search(QString()).size(), 53u);
    EXPECT_EQ(g.search(QString()).front().key, QStringLiteral("total_distance_m"));
    // The capital H shows that the query's case does not matter, unlike the key lookup further
    // down.
    const QStringList haversine = glossaryKeys(g.search(QStringLiteral("Haversine")));
    EXPECT_TRUE(haversine.contains(QStringLiteral("total_distance_m")));
    const QStringList hmld = glossaryKeys(g.search(QStringLiteral("hmld")));
    // Tests for containment only, so other entries may mention the term without failing this.
    for (const char* k : {"hmld_distance_m", "hmld_percentage", "hmld_per_min", "explosive_distance_m", "load_score", "session_intensity"})
        EXPECT_TRUE(hmld.contains(QString::fromLatin1(k))) << k;
    EXPECT_TRUE(g.search(QStringLiteral("no such words here")).empty());
    // Not trimmed: a leading blank must stand before the word in the text.
    EXPECT_TRUE(glossaryKeys(g.search(QStringLiteral("otal distance"))).contains(QStringLiteral("total_distance_m")));
    // In "total distance" the letter before "otal" is a "t", not a blank, so nothing matches
    // there; trimming the query would turn it into the previous one and find the entry.
    EXPECT_FALSE(glossaryKeys(g.search(QStringLiteral(" otal distance"))).contains(QStringLiteral("total_distance_m")));
    for (const auto& m : g.search(QStringLiteral(" sprint"))) EXPECT_TRUE(m.searchableText().contains(QStringLiteral(" sprint")));
    EXPECT_EQ(g.getById(QStringLiteral("total_distance_m"))->name, QStringLiteral("Total Distance"));
    EXPECT_FALSE(g.getById(QStringLiteral("TOTAL_DISTANCE_M")));
    EXPECT_FALSE(g.getById(QStringLiteral("no_such_metric")));
    // List equality also fixes the order, which follows the glossary because the filter appends
    // during a single pass.
    EXPECT_EQ(glossaryKeys(g.getByCategory(MetricCategory::quality)),
              (QStringList{"gps_quality_percentage", "data_gaps_count", "full_or_drill"}));
    EXPECT_EQ(g.getById(QStringLiteral("session_type"))->category, MetricCategory::intensity);
}

// An entry of a catalogue metric names the unit the tables and exports show.
TEST(MetricsGlossaryService, UnitsAreTheCataloguesUnits) {
    for (const auto& m : MetricsGlossaryService::instance().metrics()) {
        const MetricColumnPtr column = metricColumnForKey(m.key);
        // The null test comes first so that the column is not dereferenced when the key has none.
        // Entries with an empty unit on either side are skipped, so only two stated units that
        // differ can fail.
        if (!column || column->unit.isEmpty() || m.unit.isEmpty()) continue;
        EXPECT_EQ(m.unit, column->unit) << m.key.toStdString();
    }
}
