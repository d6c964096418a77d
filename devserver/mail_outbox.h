#pragma once
// What the backend would have mailed (sign-in codes, invitation links): rows of the store that
// tests read, and, when asked for, one JSON line each in a file and a line on stdout, which the
// run script shows. No mail is sent.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::devserver {

class Store;

struct OutboxMessage {
    std::string email;
    std::string purpose; // "sign_up", "forgot_password", "sign_in", "account_invitation"
    std::string code;    // the code, or the link of an invitation
    int64_t createdAt = 0;
};

// Where messages go besides the store.
struct OutboxDelivery {
    std::string file;   // one JSON line per message (owner-only); empty: none
    bool print = false; // a line on stdout (an invitation link shortened)
};

void createOutboxTable(Store& store);
// The message's row, inside the caller's transaction.
void recordOutboxMessage(Store& store, const OutboxMessage& message);
// The file line and the printed line of a recorded message.
void announceOutboxMessage(const OutboxDelivery& delivery, const OutboxMessage& message);
std::vector<OutboxMessage> readOutbox(Store& store);

} // namespace kv::devserver
