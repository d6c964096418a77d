#include "fuzz/fuzz_targets.h"

#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/gps_data_processing/statsports_parser.h"
#include "platform/base/csv_reader.h"
#include "platform/base/date_time.h"

#include <cstdlib>
#include <string_view>

namespace kv::fuzz {

namespace {

// Ids for the player keys of some rows (every cell text of every other row), so that rows
// with and without a player are both read.
PlayerIdMap vendorExportsPlayers(const ImportTable& table) {
    PlayerIdMap ids;
    for (size_t r = 0; r < table.rows.size() && r < 64; r += 2)
        for (const ImportCell& cell : table.rows[r])
            ids.insert(QString::fromStdString(importCellText(cell)).trimmed(), QStringLiteral("p-%1").arg(r));
    return ids;
}

// The file was refused as a whole (an empty file): the one refusal the readers may throw.
template <typename F>
void vendorExportsTry(F&& read) {
    try {
        read();
    } catch (const FormatException&) {
    }
}

} // namespace

int fuzzVendorExports(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Files are read only when they are UTF-8 text.
    if (!CsvReader::isUtf8(text)) return 0;
    const QString session = QStringLiteral("s-fuzz");

    // STATSports and the summary export read numbers from unquoted cells.
    const ImportTable numbers = GPSCoreProcessor::readCsvText(text, true);
    const PlayerIdMap numberIds = vendorExportsPlayers(numbers);
    vendorExportsTry([&] { (void)STATSportsParser::parseTable(numbers, session, numberIds); });
    vendorExportsTry([&] {
        const RawExportResult none = GPSCoreProcessor::readRawExportTable(numbers, session, PlayerIdMap());
        PlayerIdMap ids = numberIds;
        for (size_t i = 0; i < none.unmatched.size(); i += 2)
            ids.insert(none.unmatched[i].playerKey, QStringLiteral("u-%1").arg(i));
        const RawExportResult some = GPSCoreProcessor::readRawExportTable(numbers, session, ids);
        for (const auto& row : some.unmatched)
            if (row.row < 2 || row.row > int64_t(numbers.rows.size()) + 1) std::abort();
    });

    // Catapult and PlayerTek read every cell as text.
    const ImportTable cells = GPSCoreProcessor::readCsvText(text, false);
    const PlayerIdMap cellIds = vendorExportsPlayers(cells);
    const std::vector<QString> splits = CatapultFamilyParser::splitsOf(cells);
    for (size_t i = 1; i < splits.size(); ++i)
        if (!(splits[i - 1] < splits[i])) std::abort(); // distinct and sorted
    // One provider per input, so that each input costs less.
    const auto provider = size % 2 ? CatapultFamilyProvider::playerTek : CatapultFamilyProvider::catapult;
    vendorExportsTry([&] { (void)CatapultFamilyParser::parseTable(cells, session, cellIds, provider, std::nullopt); });
    if (!splits.empty())
        vendorExportsTry([&] { (void)CatapultFamilyParser::parseTable(cells, session, cellIds, provider, splits[size % splits.size()]); });
    return 0;
}

} // namespace kv::fuzz
