#pragma once
// Sign-in for the demo data: the demo coach and a demo administrator get pool users whose
// passwords are generated at first start and kept in the data folder, readable by the owner only.

#include <QString>

#include <string>
#include <vector>

namespace kv::devserver {

class DevServer;

inline constexpr const char* demoAdminEmail = "admin@korvane.local";
inline constexpr const char* demoAdminId = "de010000-0000-4000-8000-0000000000ad";
// A second coach the demo coach can invite to the demo account.
inline constexpr const char* demoAssistantEmail = "assistant@korvane.local";
inline constexpr const char* demoAssistantId = "de010000-0000-4000-8000-0000000000a2";
inline constexpr const char* demoAccountId = "de010000-0000-4000-8000-0000000000ac";

struct DemoPasswords {
    std::string coach;
    std::string admin;
    std::string assistant;
    bool generated = false;         // some made now (first start), not read back
    std::vector<std::string> made; // the e-mails whose passwords were made now
};

// Makes the administrator's and the assistant's user rows and the demo coach's account when
// missing, and the pool users of the demo users with the kept passwords (new ones at first
// start, or for a user the file does not name yet, written to <dataDir>/demo_passwords.json).
// The demo coach's row must exist (seedDemoData). Throws std::runtime_error when the password
// file cannot be read or written.
DemoPasswords ensureDemoUsers(DevServer& server, const QString& dataDir);

} // namespace kv::devserver
