#pragma once

namespace kv {

// Process preparation that a desktop program needs on some systems and not on Linux. Each is
// kept as a named step so the start-up reads the same everywhere.

// The standard streams are inherited from the parent process (a terminal when there is one);
// there is no console to attach or create, and nothing to resynchronise.
void attachParentConsole();

// Linux has no COM apartment to enter or leave.
void initializeComApartment();
void uninitializeComApartment();

} // namespace kv
