/*
 * Each step has an empty body, so calling it changes nothing.
 */
#include "platform/host/process_setup.h"

namespace kv {

void attachParentConsole() {}
void initializeComApartment() {}
void uninitializeComApartment() {}

} // namespace kv
