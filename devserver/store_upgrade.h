#pragma once

#include "devserver/schema.h"
#include "devserver/store.h"

#include <cstdint>

namespace kv::devserver {

// Brings a store written by an earlier version of the server up to the schema, before its
// create statements run (in the caller's transaction). A unique key whose definition changed
// is dropped so that it is built again; before a key is built over existing rows, the rows
// that would break it are removed, keeping the most recently updated row of each key. Rows
// from before the pod owner default get it. Gives the number of rows removed.
int64_t upgradeStore(Store& store, const Schema& schema);

} // namespace kv::devserver
