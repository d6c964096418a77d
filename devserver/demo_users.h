#pragma once
// Sign-in for the demo data: the demo coach and a demo administrator get pool users whose
// passwords are generated at first start and kept in the data folder, readable by the owner only.

#include <QString>

#include <string>

namespace kv::devserver {

class DevServer;

inline constexpr const char* demoAdminEmail = "admin@korvane.local";
inline constexpr const char* demoAdminId = "de010000-0000-4000-8000-0000000000ad";

struct DemoPasswords {
    std::string coach;
    std::string admin;
    bool generated = false; // made now (first start), not read back
};

// Makes the administrator's user row when missing, and the pool users of both demo users with
// the kept passwords (new ones at first start, written to <dataDir>/demo_passwords.json).
// The demo coach's row must exist (seedDemoData). Throws std::runtime_error when the password
// file cannot be read or written.
DemoPasswords ensureDemoUsers(DevServer& server, const QString& dataDir);

} // namespace kv::devserver
