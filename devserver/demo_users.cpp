/*
 * Gives the demo users working sign-ins. The passwords are settled first: the kept JSON file is
 * read, gaps are filled with random ones and the file is written back. Only then are missing rows
 * inserted through GraphQL and the pool users put with these passwords. A file that can't be read
 * or written thus stops the work before the server holds a password that was never kept. The
 * server must be running, since execute() throws otherwise.
 */
#include "devserver/demo_users.h"

#include "devserver/demo_data.h"
#include "devserver/devserver.h"
#include "devserver/request_guard.h"
#include "platform/cloud/cloud_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>

#include <stdexcept>

namespace kv::devserver {

namespace {

// Random, and within the pool's password rule (upper and lower case and a digit are in the prefix).
std::string demoUsersPassword() {
    // 12 bytes become 16 Base64 characters with no padding, so a password has 4 + 16 = 20
    // characters.
    return "Kv1-" + cloud::randomBytes(12).toBase64(QByteArray::Base64UrlEncoding).toStdString();
}

// Inserts a row by primary key unless it is there.
void demoUsersEnsureRow(DevServer& server, const std::string& table, const Json& object) {
    // The table name becomes part of the query text, so it must be a fixed name from this code;
    // the id travels as a variable.
    Json r = server.execute("query($id: uuid!) { " + table + "_by_pk(id: $id) { id } }", {{"id", object["id"]}});
    // A row that is there stays as it is, even if its other columns differ from the object.
    if (!r.contains("data") || !r["data"][table + "_by_pk"].is_null()) return;
    r = server.execute("mutation($o: " + table + "_insert_input!) { insert_" + table + "_one(object: $o) { id } }",
                       {{"o", object}});
    if (r.contains("errors")) throw std::runtime_error("cannot add the demo " + table + " row: " + responseText(r["errors"]));
}

} // namespace

DemoPasswords ensureDemoUsers(DevServer& server, const QString& dataDir) {
    const QString path = QDir(dataDir).filePath(QStringLiteral("demo_passwords.json"));
    Json kept = Json::object();
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
        // With exceptions off, bad JSON gives a discarded value, which the is_object() check turns
        // down.
        kept = Json::parse(in.readAll().toStdString(), nullptr, false);
        // The assistant is not required here: a file with just the other two passes, and the loop
        // below adds the third.
        if (!kept.is_object() || !kept.contains(demoCoachEmail) || !kept.contains(demoAdminEmail))
            throw std::runtime_error(path.toStdString() + " is not a demo password file");
    }
    DemoPasswords p;
    for (const char* email : {demoCoachEmail, demoAdminEmail, demoAssistantEmail}) {
        // A value that is not a string counts as missing and gets replaced.
        if (kept.contains(email) && kept[email].is_string()) continue;
        kept[email] = demoUsersPassword();
        p.generated = true;
        p.made.push_back(email);
    }
    p.coach = kept[demoCoachEmail].get<std::string>();
    p.admin = kept[demoAdminEmail].get<std::string>();
    p.assistant = kept[demoAssistantEmail].get<std::string>();
    if (p.generated) {
        QDir().mkpath(dataDir);
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // the earlier passwords in place.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
        // Set before the first byte is written, so the passwords don't sit in a file with wider
        // permissions.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(QByteArray::fromStdString(kept.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"));
        if (!out.commit()) throw std::runtime_error("cannot write " + path.toStdString());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    demoUsersEnsureRow(server, "user",
                       {{"id", demoAdminId}, {"name", "Demo"}, {"surname", "Administrator"}, {"email", demoAdminEmail},
                        {"role_id", 4}, {"is_demo", true}});
    demoUsersEnsureRow(server, "user",
                       {{"id", demoAssistantId}, {"name", "Demo"}, {"surname", "Assistant"}, {"email", demoAssistantEmail},
                        {"role_id", 2}, {"is_demo", true}});
    demoUsersEnsureRow(server, "account",
                       {{"id", demoAccountId}, {"name", "Demo Coaching"}, {"type", "coach"}, {"owner_user_id", demoCoachId}});
    // Done on each call, not just when passwords were made, so the pool is given what the file
    // holds.
    server.putConfirmedUser(demoCoachId, demoCoachEmail, p.coach);
    server.putConfirmedUser(demoAdminId, demoAdminEmail, p.admin);
    server.putConfirmedUser(demoAssistantId, demoAssistantEmail, p.assistant);
    return p;
}

} // namespace kv::devserver
