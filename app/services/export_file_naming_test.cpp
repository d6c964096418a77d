/*
 * Checks buildExportFileName, and through it the title sanitizing, against a table of titles,
 * dates and expected names under a fixed clock.
 */
#include "app/services/export_file_naming.h"

#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

class FixedExportClock final : public Clock {
public:
    // Any fixed moment would do, but the expected names without a date label repeat this day, so
    // both must change together.
    DateTime now() const override { return DateTime::local(2026, 12, 8, 9, 30); }
};

TEST(ExportFileNaming, TitleDateAndExtension) {
    // Must be installed before the loop, since the cases without a label ask the clock for today.
    Clock::setInstance(std::make_shared<FixedExportClock>());
    const struct {
        const char* title;
        std::optional<QString> date;
        const char* name;
    } cases[] = {
        {"U16 Training: Week 3", QStringLiteral("2025-05-01"), "U16 Training Week 3_2025-05-01.csv"},
        {"  Two  spaces  ", QStringLiteral("2025-05-01"), "Two  spaces_2025-05-01.csv"},
        {"Drill v1.2 (Élan)", QStringLiteral("2025-05-01"), "Drill v12 lan_2025-05-01.csv"},
        {"???", QStringLiteral("2025-05-01"), "Export_2025-05-01.csv"},
        {"Tuesday", QString(), "Tuesday_2026-12-08.csv"}, // an empty label gives today
        {"Tuesday", std::nullopt, "Tuesday_2026-12-08.csv"},
        {"../../etc/passwd", std::nullopt, "etcpasswd_2026-12-08.csv"},
        {"U16\tvs\nEastgate\r\n", QStringLiteral("2025-05-01"), "U16 vs Eastgate_2025-05-01.csv"}, // one blank each, trimmed
        {"\t\n", QStringLiteral("2025-05-01"), "Export_2025-05-01.csv"},
    };
    // EXPECT lets the loop go on after a mismatch, so every case is reported and the reset below
    // is still reached.
    for (const auto& c : cases) EXPECT_EQ(buildExportFileName(QString::fromUtf8(c.title), QStringLiteral("csv"), c.date), QString::fromUtf8(c.name));
    // Takes the fixed clock out again so that it does not leak into other tests of the same
    // process.
    Clock::setInstance(nullptr);
}

} // namespace
} // namespace kv
