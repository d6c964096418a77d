/*
 * Fills a simulated pod with generated tracks, written as binary logs under their file names, and
 * hands it to the caller.
 */
#include "plugin/testing/demo_pod.h"

#include "platform/base/date_time.h"
#include "app/services/pod_formats/testing/binary_log_fixture.h"

#include <QtGlobal>

namespace kv::pod {

std::unique_ptr<SimulatedPod> makeDemoPod() {
    SimulatedPod::Options o;
    o.name = "POD-DEMO";
    o.address = 0xc47f0e12de01;
    auto pod = std::make_unique<SimulatedPod>(o);
    const DateTime today = DateTime::nowFromSystem();
    struct Session {
        const char* name;
        int hour;
        size_t records;
    };
    // At 100 ms a record the sessions last 5, 10 and 20 minutes, so starts an hour apart keep them
    // from overlapping.
    const Session sessions[] = {{"LOG_0001.BIN", 8, 3000}, {"LOG_0002.BIN", 9, 6000}, {"LOG_0003.BIN", 10, 12000}};
    uint32_t seed = 11;
    for (const auto& s : sessions) {
        // The hour is UTC, not local time.
        const DateTime start = DateTime::utc(today.year(), today.month(), today.day(), s.hour, 0, 0);
        const QByteArray log = test::writeBinaryLog(test::makeTrack(s.records, start, 100, seed++), 64);
        pod->addFile(s.name, std::vector<uint8_t>(log.begin(), log.end()));
    }
    return pod;
}

} // namespace kv::pod
