/*
 * Checks the export settings against an in-memory preferences store: what load makes of good,
 * partial and broken text, what save writes, and how patches combine. The asynchronous calls go
 * through test::runTask, which hands back their result so that the tests can compare it directly.
 */
#include "app/models/export_column_config.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
ExportColumnConfig loadWith(const std::optional<QString>& stored) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    // The key is spelled out instead of taken from kPreferenceKey, so renaming the constant, which
    // would orphan settings already stored, fails here.
    if (stored) store->values[QStringLiteral("export_column_config")] = *stored;
    return test::runTask(ExportColumnConfig::load(store));
}
} // namespace

// One value of the wrong kind discards the whole configuration: "csv" with the flag "no" loads as
// xlsx, not csv. An unknown name such as "PDF" is milder and falls back for the format alone.
TEST(ExportColumnConfigTest, LoadReadsStoredTextOrFallsBackToDefault) {
    struct Case {
        std::optional<QString> stored;
        ExportFileFormat format;
        bool includeSegments;
    };
    const Case cases[] = {
        {std::nullopt, ExportFileFormat::xlsx, true},
        {QStringLiteral(R"({"format":"csv","includeSegments":false})"), ExportFileFormat::csv, false},
        {QStringLiteral(R"({"format":"pdf"})"), ExportFileFormat::pdf, true},
        {QStringLiteral(R"({"format":"PDF"})"), ExportFileFormat::xlsx, true},          // names are lower case
        {QStringLiteral(R"({"includeSegments":null})"), ExportFileFormat::xlsx, true},
        {QStringLiteral(R"({"format":"csv","includeSegments":"no"})"), ExportFileFormat::xlsx, true}, // wrong kind
        {QStringLiteral(R"({"format":3})"), ExportFileFormat::xlsx, true},
        {QStringLiteral("not json"), ExportFileFormat::xlsx, true},
        {QStringLiteral("[1,2]"), ExportFileFormat::xlsx, true},
    };
    for (const auto& c : cases) {
        const auto cfg = loadWith(c.stored);
        EXPECT_EQ(cfg.format, c.format) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(cfg.includeSegments, c.includeSegments) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(ExportColumnConfigTest, SaveStoresJsonTextThatLoadsBack) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    const auto cfg = ExportColumnConfig{}.copyWith({.format = ExportFileFormat::csv, .includeSegments = false});
    test::runTask(cfg.save(store));
    // Compares the exact text, so a renamed key or a changed format name shows up even if loading
    // still agrees with saving.
    EXPECT_EQ(store->values[QStringLiteral("export_column_config")],
              QStringLiteral(R"({"format":"csv","includeSegments":false})"));
    EXPECT_EQ(test::runTask(ExportColumnConfig::load(store)), cfg);
}

TEST(ExportColumnConfigTest, CopyWithKeepsWhatIsNotGiven) {
    const auto cfg = ExportColumnConfig{}.copyWith({.format = ExportFileFormat::pdf});
    EXPECT_EQ(cfg.copyWith({}), cfg);
    EXPECT_TRUE(cfg.includeSegments);
    // Starts from pdf, which is not the default, so a patch that reset the format to xlsx would be
    // noticed.
    EXPECT_EQ(cfg.copyWith({.includeSegments = false}).format, ExportFileFormat::pdf);
}

TEST(ExportColumnConfigTest, EnumerationTexts) {
    EXPECT_EQ(toString(ExportFileFormat::csv), QStringLiteral("ExportFileFormat.csv"));
}
