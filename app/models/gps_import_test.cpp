/*
 * Pins down the rules of the import models: which sources can be chosen, when an import may start,
 * how rows are summarised and how validation results compare and print. The state tests begin with
 * a default or provider-selected ImportState and apply patches through copyWith, the way an import
 * advances. Each test builds its own values, so they share nothing and can run in any order.
 */
#include "app/models/gps_import.h"
#include "app/models/session_data_model.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Unconfirmed mappings come first, then confirmed ones. The imported names differ (U0, U1, C0),
// while all confirmed mappings point to the same roster player, so only the confirmed flag tells
// the two groups apart for the counts.
std::vector<PlayerMapping> mappings(int unconfirmed, int confirmed = 0) {
    std::vector<PlayerMapping> out;
    for (int i = 0; i < unconfirmed; ++i) out.push_back(PlayerMapping::unconfirmed(QStringLiteral("U%1").arg(i)));
    for (int i = 0; i < confirmed; ++i) {
        out.push_back(PlayerMapping::unconfirmed(QStringLiteral("C%1").arg(i)).confirm(QStringLiteral("Name"), QStringLiteral("id")));
    }
    return out;
}

} // namespace

// Catapult is left out of the list a user chooses from, yet looking it up directly must still give
// a full configuration, because header detection can name it as a provider.
TEST(GPSProviderConfigTest, SelectableSourcesAndTheCatapultConfiguration) {
    const auto all = GPSProviderConfig::allConfigs();
    // Stops the test here on a wrong size, since the indexing below would otherwise read past the
    // end of the list.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].provider, GPSProvider::korvane);
    EXPECT_EQ(all[1].provider, GPSProvider::statSports);
    EXPECT_EQ(all[2].provider, GPSProvider::playerTek);
    for (const auto& c : all) EXPECT_NE(c.provider, GPSProvider::catapult);

    const auto catapult = GPSProviderConfig::forProvider(GPSProvider::catapult);
    EXPECT_EQ(catapult.name, QStringLiteral("Catapult"));
    EXPECT_EQ(catapult.requiredColumns.back(), QStringLiteral("Distance (metres)"));
    EXPECT_EQ(catapult.optionalColumns.size(), 6u);

    const auto pod = GPSProviderConfig::forProvider(GPSProvider::korvane);
    EXPECT_TRUE(pod.isRawFormat);
    EXPECT_EQ(pod.fileFormat, QStringLiteral("kv_raw"));
    EXPECT_EQ(pod.shortName, QStringLiteral("KV Pod"));
    EXPECT_TRUE(pod.requiredColumns.empty());
    const auto stats = GPSProviderConfig::forProvider(GPSProvider::statSports);
    EXPECT_EQ(stats.requiredColumns,
              (std::vector<QString>{QStringLiteral("Player Display Name"), QStringLiteral("Session Date"),
                                    QStringLiteral("Total Time"), QStringLiteral("Total Distance")}));
    EXPECT_EQ(GPSProviderConfig::forProvider(GPSProvider::playerTek).name, QStringLiteral("PlayerTek / Catapult"));
    // The typed empty optional selects the overload that can answer none; a plain enum value
    // selects the one that returns a configuration directly.
    EXPECT_FALSE(GPSProviderConfig::forProvider(std::optional<GPSProvider>()));
}

// Each case states one combination of provider, mappings, rows, errors and splits. Neighbouring
// cases differ in little, so a failure points to the rule that broke; its name is printed with the
// failed check.
TEST(ImportStateTest, CanImportConditions) {
    struct Case {
        const char* name;
        std::optional<GPSProvider> provider;
        int unconfirmed;
        int64_t rows;
        std::vector<ImportError> errors;
        std::vector<QString> splits;
        std::optional<QString> selectedSplit;
        bool canImport;
    };
    const auto rowErr = ImportError::rowError(3, QStringLiteral("bad"));
    const auto fileErr = ImportError::fileError(QStringLiteral("missing columns"));
    const std::vector<QString> splits = {QStringLiteral("Warm-up"), QStringLiteral("Game")};
    // The last three cases hold the same two splits: catapult is blocked until one is selected,
    // playerTek is not. Likewise, two unconfirmed players block statSports but not korvane.
    const Case cases[] = {
        {"pod file needs no mapping", GPSProvider::korvane, 2, 600, {}, {}, {}, true},
        {"vendor file needs every mapping", GPSProvider::statSports, 2, 600, {}, {}, {}, false},
        {"vendor file all mapped", GPSProvider::statSports, 0, 600, {}, {}, {}, true},
        {"no provider", std::nullopt, 0, 600, {}, {}, {}, false},
        {"row errors do not block", GPSProvider::statSports, 0, 600, {rowErr, rowErr}, {}, {}, true},
        {"a file error blocks", GPSProvider::korvane, 0, 600, {rowErr, fileErr}, {}, {}, false},
        {"no rows", GPSProvider::korvane, 0, 0, {}, {}, {}, false},
        {"catapult splits unchosen", GPSProvider::catapult, 0, 600, {}, splits, {}, false},
        {"catapult split chosen", GPSProvider::catapult, 0, 600, {}, splits, QStringLiteral("Game"), true},
        {"playerTek splits need no choice", GPSProvider::playerTek, 0, 600, {}, splits, {}, true},
    };
    for (const auto& c : cases) {
        // A fresh state for each case, because copyWith cannot clear a field and values from the
        // case before would remain.
        ImportState s;
        // One confirmed mapping is always added, so the count checked below must skip it: with 2
        // unconfirmed there are 3 mappings and the expected count is 2. Designated initialisers
        // must follow the field order of ImportStatePatch.
        s = s.copyWith({.errors = c.errors, .playerMappings = mappings(c.unconfirmed, 1), .totalRows = c.rows});
        if (c.provider) s = s.copyWith({.provider = *c.provider});
        if (!c.splits.empty()) s = s.copyWith({.availableSplits = c.splits});
        if (c.selectedSplit) s = s.copyWith({.selectedSplit = c.selectedSplit});
        EXPECT_EQ(s.canImport(), c.canImport) << c.name;
        // The count does not depend on the provider: the first case has 2 unmapped players and may
        // still import.
        EXPECT_EQ(s.unmappedPlayerCount(), c.unconfirmed) << c.name;
    }
}

// Follows one state from its defaults through the provider choice to a parsed file, checking after
// each step that the fields absent from the patch keep their values.
TEST(ImportStateTest, InitialStateProviderChoiceAndCopyWith) {
    const ImportState initial;
    EXPECT_EQ(initial.status, ImportStatus::idle);
    EXPECT_FALSE(initial.provider);
    EXPECT_EQ(initial.totalRows, 0);
    EXPECT_TRUE(initial.errors.empty() && initial.csvPreview.empty() && initial.playerMappings.empty());
    EXPECT_FALSE(initial.resyncConfirmed);
    EXPECT_FALSE(initial.canImport());

    const auto chosen = ImportState::providerSelected(GPSProvider::statSports);
    EXPECT_EQ(chosen.status, ImportStatus::selectingFile);
    EXPECT_EQ(chosen.provider, GPSProvider::statSports);

    const auto parsed = chosen.copyWith({.csvPreview = std::vector<std::vector<QString>>{{QStringLiteral("a")}},
                                         .fileName = QStringLiteral("x.csv"),
                                         .status = ImportStatus::mappingPlayers});
    EXPECT_EQ(parsed.provider, GPSProvider::statSports); // kept
    EXPECT_EQ(parsed.fileName, QStringLiteral("x.csv"));
    EXPECT_EQ(parsed.csvPreview[0][0], QStringLiteral("a"));
    EXPECT_EQ(parsed.copyWith({}).fileName, QStringLiteral("x.csv")); // nothing cleared
    EXPECT_EQ(toString(parsed.status), QStringLiteral("ImportStatus.mappingPlayers"));

    // Having an info object is not enough. A null pointer and a default-built info both mean no
    // existing data; a count of 3 means there is some.
    EXPECT_FALSE(parsed.hasExistingData());
    const auto none = parsed.copyWith({.existingDataInfo = std::make_shared<ExistingSessionDataInfo>()});
    EXPECT_FALSE(none.hasExistingData());
    const auto some = parsed.copyWith({.existingDataInfo = std::make_shared<ExistingSessionDataInfo>(
                                           ExistingSessionDataInfo{.count = 3})});
    EXPECT_TRUE(some.hasExistingData());
}

// Guards the cheap copy: a patch that touches only a counter must leave the lists of both states
// on the same storage rather than duplicate 500 errors and 40 mappings.
TEST(ImportStateTest, CopiesShareTheirLists) {
    std::vector<ImportError> errors;
    for (int i = 0; i < 500; ++i) errors.push_back(ImportError::rowError(i, QStringLiteral("bad")));
    const auto s = ImportState().copyWith({.errors = errors, .playerMappings = mappings(40)});
    const auto next = s.copyWith({.processedRows = 10});
    EXPECT_TRUE(next.errors.sharesWith(s.errors));
    EXPECT_TRUE(next.playerMappings.sharesWith(s.playerMappings));
    EXPECT_EQ(next.errors.size(), 500u);
    // The source state is unchanged, since copyWith returns a new value.
    EXPECT_EQ(s.processedRows, 0);
}

TEST(ImportStateTest, MappingsAndDisplayStrings) {
    const auto m = PlayerMapping::unconfirmed(QStringLiteral("J. Smith"), QStringLiteral("John Smith"), QStringLiteral("Wing"));
    EXPECT_FALSE(m.isConfirmed);
    // The roster name comes before the id. Both are strings, so swapped arguments would compile;
    // the checks on playerId and playerName below catch that.
    const auto c = m.confirm(QStringLiteral("John Smith"), QStringLiteral("p7"));
    EXPECT_TRUE(c.isConfirmed);
    EXPECT_EQ(c.importedName, QStringLiteral("J. Smith"));
    EXPECT_EQ(c.importedPosition, QStringLiteral("Wing"));
    EXPECT_EQ(c.playerId, QStringLiteral("p7"));
    EXPECT_EQ(c.playerName, QStringLiteral("John Smith"));

    EXPECT_EQ(ImportError::rowError(3, QStringLiteral("bad speed")).displayString(), QStringLiteral("Row 3: bad speed"));
    EXPECT_EQ(ImportError::fileError(QStringLiteral("empty")).displayString(), QStringLiteral("empty"));
    EXPECT_TRUE(ImportError::fileError(QStringLiteral("empty")).isFileError);
    EXPECT_EQ(ImportWarning(QStringLiteral("high"), 4, QStringLiteral("Max Speed")).displayString(),
              QStringLiteral("Row 4, Column \"Max Speed\": high"));
    EXPECT_EQ(ImportWarning(QStringLiteral("high"), 4).displayString(), QStringLiteral("Row 4: high"));
    // A column is shown only together with a row, so without a row the message stands alone.
    EXPECT_EQ(ImportWarning(QStringLiteral("high"), std::nullopt, QStringLiteral("Max Speed")).displayString(),
              QStringLiteral("high"));
}

// The four rows cover repeated players, equal speeds, absent values, an unknown intensity and a
// row without a player. Values that no row carries must stay absent in the summary.
TEST(ImportSummaryTest, FromImportedRows) {
    const QHash<QString, QString> names = {{QStringLiteral("p1"), QStringLiteral("Ann")},
                                           {QStringLiteral("p2"), QStringLiteral("Bea")}};
    const std::vector<SessionDataModel> rows = {
        {.player_id = QStringLiteral("p1"), .max_speed_ms = 8.5, .session_intensity = QStringLiteral("green"),
         .load_score = 40},
        {.player_id = QStringLiteral("p2"), .max_speed_ms = 8.5, .session_intensity = QStringLiteral("AMBER")},
        {.player_id = QStringLiteral("p1"), .session_intensity = QStringLiteral("BLUE"), .load_score = 60},
        {.player_id = std::nullopt, .max_speed_ms = 3},
    };
    const auto s = ImportSummary::fromImportedRows(rows, 1, 2, names);
    // p1 occurs twice but is listed once, and the row without a player adds no entry.
    EXPECT_EQ(*s.playerIds, (std::vector<QString>{QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_FALSE(s.totalDistanceM); // absent, not 0
    EXPECT_EQ(s.topSpeedMs, 8.5);
    EXPECT_EQ(s.topSpeedPlayerName, QStringLiteral("Ann")); // first of equal speeds
    // Only rows with a load score count: (40 + 60) / 2 = 50. Dividing by all four rows would give
    // 25.
    EXPECT_EQ(s.averageLoadScore, 50.0);
    // Green and amber occur once each and the tie goes to amber; BLUE is not a known intensity and
    // takes no part.
    EXPECT_EQ(s.dominantIntensity, QStringLiteral("AMBER"));
    // Both counts are handed in by the caller and appear in the summary as given.
    EXPECT_EQ(s.implausibleTopSpeedCount, 1);
    EXPECT_EQ(s.newPersonalBestCount, 2);

    // Lower-case "red" is reported in upper case, and a distance of 0 is a real value that adds to
    // the total: 0 + 100 = 100.
    const auto red = ImportSummary::fromImportedRows(
        {{.total_distance_m = 0, .session_intensity = QStringLiteral("red")}, {.total_distance_m = 100}}, 0, 0, {});
    EXPECT_EQ(red.dominantIntensity, QStringLiteral("RED"));
    EXPECT_EQ(red.totalDistanceM, 100.0);
    EXPECT_FALSE(red.topSpeedMs);
    // With only an unknown intensity there is no dominant one.
    EXPECT_FALSE(ImportSummary::fromImportedRows({{.session_intensity = QStringLiteral("BLUE")}}, 0, 0, {}).dominantIntensity);
}

TEST(ValidationResultTest, MapEqualityAndText) {
    // A fixed UTC moment, because the expected JSON below contains it to the millisecond.
    const ValidationResult a{.isValid = false, .errors = {QStringLiteral("e1")}, .warnings = {},
                             .validatedAt = DateTime::utc(2024, 1, 2, 3, 4, 5)};
    ValidationResult b = a;
    b.validatorName = QStringLiteral("Other");
    EXPECT_EQ(a, b);
    ValidationResult c = a;
    c.warnings = {QStringLiteral("w")};
    EXPECT_FALSE(a == c);
    // Compares the whole text, so the order of the keys is part of what is checked.
    EXPECT_EQ(a.toJson(), QStringLiteral(R"({"isValid":false,"errors":["e1"],"warnings":[],)"
                                         R"("validatedAt":"2024-01-02T03:04:05.000Z","validatorName":"MetricValidator"})"));
    EXPECT_EQ(a.toString(), QStringLiteral("ValidationResult(isValid: false, validator: MetricValidator, errors: 1)"));
    // The number of warnings is printed only when there are some, unlike the number of errors.
    EXPECT_EQ(c.toString(),
              QStringLiteral("ValidationResult(isValid: false, validator: MetricValidator, errors: 1, warnings: 1)"));
}

// Results that compare equal must hash alike, or hash-based containers would treat them as
// different keys. Only the validator name differs here.
TEST(ValidationResultTest, EqualResultsHashAlike) {
    ValidationResult a{.isValid = true, .errors = {}, .warnings = {}, .validatedAt = DateTime::utc(2024, 1, 1)};
    ValidationResult b = a;
    b.validatorName = QStringLiteral("Other");
    ASSERT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
}
