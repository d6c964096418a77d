/*
 * Keeps outgoing messages as rows in the store and, when delivery asks for it, repeats them in a
 * file and on stdout. Recording and announcing are separate calls, so a caller can announce after
 * its transaction has committed.
 */
#include "devserver/mail_outbox.h"

#include "devserver/console_records.h"
#include "devserver/request_guard.h"
#include "devserver/store.h"
#include "platform/base/json.h"

#include <QFile>
#include <QFileDevice>
#include <QString>

#include <cstdio>

namespace kv::devserver {

void createOutboxTable(Store& store) {
    store.exec("CREATE TABLE IF NOT EXISTS auth_outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL,"
               " purpose TEXT NOT NULL, code TEXT NOT NULL, created_at INTEGER NOT NULL)");
}

void recordOutboxMessage(Store& store, const OutboxMessage& m) {
    store.query("INSERT INTO auth_outbox (email, purpose, code, created_at) VALUES (?, ?, ?, ?)",
                {SqlValue::text(m.email), SqlValue::text(m.purpose), SqlValue::text(m.code), SqlValue::integer(m.createdAt)});
    // createdAt is in seconds, while this record takes microseconds.
    recordEmailMessage(store, m.email, m.purpose, m.createdAt * 1000000);
}

void announceOutboxMessage(const OutboxDelivery& delivery, const OutboxMessage& m) {
    if (!delivery.file.empty()) {
        QFile f(QString::fromStdString(delivery.file));
        // Delivery to the file is best effort: if it cannot be opened, the line is skipped without
        // an error. Permissions are narrowed before the code is written.
        if (f.open(QIODevice::Append)) {
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            Json line = {{"email", m.email}, {"purpose", m.purpose}, {"code", m.code}, {"created_at", m.createdAt}};
            f.write(QByteArray::fromStdString(responseText(line) + "\n"));
        }
    }
    if (delivery.print) {
        // A link is a credential of its own: the printed line shows only its start.
        std::string shown = m.code.empty() ? "(notice)" : m.code;
        // "/invite/" has 8 characters, so 12 show four of the link's own: "/invite/abcdefgh"
        // prints as "/invite/abcd…".
        if (m.code.rfind("/invite/", 0) == 0) shown = m.code.substr(0, 12) + "… (whole link in the outbox file)";
        std::printf("[outbox] %s for %s: %s\n", m.purpose.c_str(), m.email.c_str(), shown.c_str());
        // Output to a pipe is buffered in blocks; the flush makes the line appear at once.
        std::fflush(stdout);
    }
}

std::vector<OutboxMessage> readOutbox(Store& store) {
    std::vector<OutboxMessage> out;
    for (const auto& r : store.query("SELECT email, purpose, code, created_at FROM auth_outbox ORDER BY id", {}).rows)
        out.push_back({r[0].s, r[1].s, r[2].s, r[3].i});
    return out;
}

} // namespace kv::devserver
