/*
 * Runs saved fuzz inputs through the fuzz entry points as ordinary gtest cases. A table pairs a
 * name with an entry point, gtest makes one case from each row, and the case feeds that target its
 * corpus files in name order. The name is both the folder under fuzz/corpus/ and the suffix of the
 * test's name.
 */
#include "fuzz/fuzz_targets.h"
#include "platform/testing/test_output.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace kv::fuzz {
namespace {

struct FuzzReplayTarget {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const FuzzReplayTarget kFuzzReplayTargets[] = {
    {"date_time", fuzzDateTime},
    {"binary_log", fuzzBinaryLog},
    {"pod_frames", fuzzPodFrames},
    {"channel_codec", fuzzChannelCodec},
    {"graphql_document", fuzzGraphqlDocument},
    {"graphql_executor", fuzzGraphqlExecutor},
    {"row_readers", fuzzRowReaders},
    {"raw_csv", fuzzRawCsv},
    {"csv_reader", fuzzCsvReader},
    {"vendor_exports", fuzzVendorExports},
    {"update_manifest", fuzzUpdateManifest},
    {"user_pool", fuzzUserPool},
    {"object_store", fuzzObjectStore},
    {"pod_messages", fuzzPodMessages},
    {"raw_object", fuzzRawObject},
    {"connection_limits", fuzzConnectionLimits},
    {"store_upgrade", fuzzStoreUpgrade},
    {"phone_numbers", fuzzPhoneNumbers},
};

class FuzzReplayTest : public ::testing::TestWithParam<FuzzReplayTarget> {};

// Every saved input of the target (its seeds and each input that once failed) runs cleanly.
TEST_P(FuzzReplayTest, SavedCorpusRunsCleanly) {
    const QDir dir(test::sourcePath("fuzz/corpus/") + QString::fromLatin1(GetParam().name));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // A missing folder also lists as empty, so a mistyped name fails here and does not pass with
    // nothing run.
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray input = f.readAll();
        // This catches exceptions only: a target that calls abort() ends the whole test program,
        // and later files do not run.
        EXPECT_NO_THROW(GetParam().run(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size())));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest, ::testing::ValuesIn(kFuzzReplayTargets),
                         [](const ::testing::TestParamInfo<FuzzReplayTarget>& info) {
                             // gtest wants these suffixes unique and made of letters, digits and
                             // underscores, which limits the names in the table.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kv::fuzz
