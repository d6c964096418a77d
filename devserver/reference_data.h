#pragma once
// The reference rows every screen reads: sports and their positions, playing categories, the
// generic roster rules, the help questions, the notification types, the system session templates, the feature flags
// and the system settings. Added to a store when absent; rows already there (an administrator
// may have changed a flag or a setting) are left as they are, except that a system template
// stored without its creator is given the platform's.

#include "devserver/store.h"

#include <cstdint>

namespace kv::devserver {

// Inserts the reference rows the store lacks, inside the caller's transaction. Gives the
// number of rows added (0 on a store that has them all).
int64_t seedReferenceData(Store& store, int64_t nowMicros);

} // namespace kv::devserver
