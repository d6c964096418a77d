#include "fuzz/fuzz_targets.h"

#include "devserver/executor.h"
#include "platform/base/date_time.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace kv::fuzz {

int fuzzDateTime(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto dt = DateTime::tryParse(text)) {
        (void)dt->fields();
        const QString printed = dt->toIso8601String();
        (void)dt->toLocal().toString();
        // A time read with a zone prints back to the same moment.
        if (dt->isUtc()) {
            const auto again = DateTime::tryParse(printed);
            if (!again || !again->isAtSameMomentAs(*dt)) std::abort();
        }
    }
    (void)DateTime::tryParse(QString::fromUtf8(text.data(), qsizetype(text.size())));
    if (const auto stored = devserver::canonicalTimestamp(std::string(text))) {
        // The stored form is itself a time that stores unchanged.
        if (devserver::canonicalTimestamp(*stored) != stored) std::abort();
    }
    return 0;
}

} // namespace kv::fuzz
