/*
 * Checks the parsing of pod drive configuration, the size, date and count helpers of drive files,
 * and the labels of sync stages. Configuration cases go from text through PodConfig::parse to the
 * typed getters, so one table covers both splitting and conversion. The values are built in
 * memory, so no drive is needed.
 */
#include "app/models/pod_volume.h"
#include "app/models/sync_progress.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(PodConfigTest, ParsesEntries) {
    struct Case {
        const char* text;
        std::optional<int64_t> playerNumber;
        std::optional<int64_t> logInterval;
        std::optional<bool> bootloader;
    };
    // Covers both line endings, semicolons, key case and spaces around "=". The last of two equal
    // keys wins, across lines as well as within one. Values that are not whole integers give none:
    // "7.0", a bare "0x", and a 20-digit number that exceeds 64 bits. An entry with no key or no
    // "=" is ignored, so "=5" and "player_number" leave nothing.
    const Case cases[] = {
        {"player_number=7\nLOG_INTERVAL = 100\n", 7, 100, std::nullopt},
        {"player_number=7\r\nlog_interval=100\r\n", 7, 100, std::nullopt},
        {"player_number=7;bootloader=yes", 7, std::nullopt, true},
        {"bootloader=YES", std::nullopt, std::nullopt, true},
        {"bootloader= 0 ", std::nullopt, std::nullopt, false},
        {"bootloader=False", std::nullopt, std::nullopt, false},
        {"bootloader=on", std::nullopt, std::nullopt, std::nullopt},
        {"=5\nplayer_number", std::nullopt, std::nullopt, std::nullopt},
        {"player_number=", std::nullopt, std::nullopt, std::nullopt},
        {"player_number=7\nplayer_number=9", 9, std::nullopt, std::nullopt},
        {"player_number=7;player_number=8", 8, std::nullopt, std::nullopt},
        {"player_number=07", 7, std::nullopt, std::nullopt},
        {"player_number=7.0", std::nullopt, std::nullopt, std::nullopt},
        {"player_number=0x1F", 31, std::nullopt, std::nullopt},
        {"player_number=-3", -3, std::nullopt, std::nullopt},
        {"player_number=+3", 3, std::nullopt, std::nullopt},
        {"player_number=0x", std::nullopt, std::nullopt, std::nullopt},
        {"player_number=99999999999999999999", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"\n  \n\t\n", std::nullopt, std::nullopt, std::nullopt},
    };
    // All three getters are checked for each text, so a key that is absent or unreadable must give
    // none and not a default.
    for (const auto& c : cases) {
        const auto cfg = PodConfig::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(cfg.playerNumber(), c.playerNumber) << c.text;
        EXPECT_EQ(cfg.logInterval(), c.logInterval) << c.text;
        EXPECT_EQ(cfg.bootloader(), c.bootloader) << c.text;
    }
}

// Values keep their letter case and inner "=" while keys are lowered. There is no comment syntax:
// "# note = kept" is an ordinary entry whose key is "# note".
TEST(PodConfigTest, KeepsValuesAsWritten) {
    const auto cfg = PodConfig::parse(QStringLiteral("a=b=c\nkey=\n# note = kept\nremark\nName = Pod 7 ; x=1"));
    EXPECT_EQ(cfg.value(QStringLiteral("a")), QStringLiteral("b=c"));
    // A key with nothing after "=" is present with an empty value; an absent key would give none
    // and fail this comparison.
    EXPECT_EQ(cfg.value(QStringLiteral("key")), QString());
    EXPECT_EQ(cfg.value(QStringLiteral("# note")), QStringLiteral("kept"));
    EXPECT_EQ(cfg.value(QStringLiteral("name")), QStringLiteral("Pod 7"));
    EXPECT_FALSE(cfg.value(QStringLiteral("remark")));
    // The five are a, key, # note, name and x; "remark" has no "=" and is dropped.
    EXPECT_EQ(cfg.values().size(), 5u);
    EXPECT_TRUE(PodConfig::parse(QString()).values().empty());
    // The text lists entries in the order they were first seen, not sorted.
    EXPECT_EQ(PodConfig::parse(QStringLiteral("player_number=7;bootloader=yes")).toString(),
              QStringLiteral("PodConfig({player_number: 7, bootloader: yes})"));
}

TEST(PodVolumeTest, SizesDatesAndCounts) {
    // The pairs sit on both sides of each unit change: 1023 stays in bytes and 1024 becomes KB. 5
    // * 1048576 + 524288 is five and a half times 1048576, hence "5.5 MB".
    const std::pair<int64_t, const char*> sizes[] = {
        {0, "0 B"}, {512, "512 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 524288, "5.5 MB"}};
    for (const auto& [n, text] : sizes) EXPECT_EQ(formatByteCount(n), QString::fromLatin1(text)) << n;

    // A backslash path must split the same way on each platform. The date is 5 March, so day and
    // month differ and a swapped order would show in "5/3/2025".
    UsbPodFile file{QStringLiteral("E:\\logs\\LOG_0001.bin"), UsbPodFile::fileNameOf(QStringLiteral("E:\\logs\\LOG_0001.bin")),
                    DateTime::local(2025, 3, 5, 9, 7), QStringLiteral("09:07"), 1536};
    EXPECT_EQ(file.fileName, QStringLiteral("LOG_0001.bin"));
    EXPECT_EQ(UsbPodFile::fileNameOf(QStringLiteral("/media/pod/a.csv")), QStringLiteral("a.csv"));
    EXPECT_EQ(UsbPodFile::fileNameOf(QStringLiteral("plain.bin")), QStringLiteral("plain.bin"));
    EXPECT_EQ(file.formattedDate(), QStringLiteral("5/3/2025"));
    EXPECT_EQ(file.formattedSize(), QStringLiteral("1.5 KB"));

    // A drive with no files and no configuration is valid and totals zero bytes.
    UsbPodDevice empty{QStringLiteral("/media/pod"), QStringLiteral("POD01"), {}, nullptr};
    EXPECT_EQ(empty.fileCount(), 0);
    EXPECT_FALSE(empty.hasFiles());
    EXPECT_EQ(empty.formattedTotalSize(), QStringLiteral("0 B"));

    UsbPodDevice full{QStringLiteral("/media/pod2"), QStringLiteral("Player 7"), {file, file}, nullptr};
    // Two files of 1536 bytes make 3072, which is exactly 3.0 KB.
    EXPECT_EQ(full.totalSizeBytes(), 3072);
    EXPECT_EQ(full.formattedTotalSize(), QStringLiteral("3.0 KB"));
    UsbScanResult scan{{empty, full}, std::nullopt};
    // Counts files, not drives: none on the first plus two on the second.
    EXPECT_EQ(scan.totalFileCount(), 2);
}

TEST(SyncProgressTest, StageLabels) {
    const std::pair<SyncStage, const char*> labels[] = {
        {SyncStage::loading, "Loading GPS data..."},     {SyncStage::processing, "Processing metrics..."},
        {SyncStage::uploading, "Uploading to cloud..."}, {SyncStage::caching, "Caching for charts..."},
        {SyncStage::complete, "Complete"},               {SyncStage::error, "Error: Unknown"}};
    for (const auto& [stage, text] : labels) {
        // Only the stage is set, so the error stage has no message and its label must fall back to
        // "Unknown".
        EXPECT_EQ(SyncProgress{.stage = stage}.stageLabel(), QString::fromLatin1(text));
    }
    const SyncProgress failed{.stage = SyncStage::error, .error = QStringLiteral("No GPS data points")};
    EXPECT_EQ(failed.stageLabel(), QStringLiteral("Error: No GPS data points"));
    const SyncProgress plain{.stage = SyncStage::caching, .progress = 0.5};
    // Fields left out of the initializer must start as absent, so a plain progress step carries no
    // point total and no warning.
    EXPECT_FALSE(plain.totalPoints);
    EXPECT_FALSE(plain.warning);
}
