#pragma once

// Test helpers: a pinned time zone, a fixed clock and row builders.

#include "app/models/session_data_model.h"
#include "platform/base/clock.h"
#include "platform/testing/scoped_time_zone.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace kv::test {

// Makes Clock::instance() stand still at `t`; restores the system clock afterwards.
class ScopedClock {
public:
    explicit ScopedClock(DateTime t) : clock_(std::make_shared<FixedClock>(t)) { Clock::setInstance(clock_); }
    ~ScopedClock() { Clock::setInstance(nullptr); }
    FixedClock& clock() { return *clock_; }

private:
    std::shared_ptr<FixedClock> clock_;
};

// A row dated by its session.
inline SessionDataModel loadRow(DateTime date, std::optional<double> hmld, std::optional<double> explosive = std::nullopt,
                                std::optional<int64_t> hie = std::nullopt) {
    return SessionDataModel{.hmld_distance_m = hmld, .explosive_distance_m = explosive, .hie_count = hie,
                            .session_date = date};
}

} // namespace kv::test
