#include "devserver/demo_users.h"

#include "devserver/demo_data.h"
#include "devserver/devserver.h"
#include "platform/cloud/cloud_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>

#include <stdexcept>

namespace kv::devserver {

namespace {

std::string demoUsersPassword() {
    return "Kv-" + cloud::randomBytes(12).toBase64(QByteArray::Base64UrlEncoding).toStdString();
}

} // namespace

DemoPasswords ensureDemoUsers(DevServer& server, const QString& dataDir) {
    const QString path = QDir(dataDir).filePath(QStringLiteral("demo_passwords.json"));
    DemoPasswords p;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
        Json j = Json::parse(in.readAll().toStdString(), nullptr, false);
        if (!j.is_object() || !j.contains(demoCoachEmail) || !j.contains(demoAdminEmail))
            throw std::runtime_error(path.toStdString() + " is not a demo password file");
        p.coach = j[demoCoachEmail].get<std::string>();
        p.admin = j[demoAdminEmail].get<std::string>();
    } else {
        p.coach = demoUsersPassword();
        p.admin = demoUsersPassword();
        p.generated = true;
        QDir().mkpath(dataDir);
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const Json j = {{demoCoachEmail, p.coach}, {demoAdminEmail, p.admin}};
        out.write(QByteArray::fromStdString(j.dump(2) + "\n"));
        if (!out.commit()) throw std::runtime_error("cannot write " + path.toStdString());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    Json r = server.execute("query($id: uuid!) { user_by_pk(id: $id) { id } }", {{"id", demoAdminId}});
    if (r.contains("data") && r["data"]["user_by_pk"].is_null()) {
        r = server.execute("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
                           {{"o", {{"id", demoAdminId}, {"name", "Demo"}, {"surname", "Administrator"},
                                   {"email", demoAdminEmail}, {"role_id", 4}, {"is_demo", true}}}});
        if (r.contains("errors")) throw std::runtime_error("cannot add the demo administrator: " + r["errors"].dump());
    }
    server.putConfirmedUser(demoCoachId, demoCoachEmail, p.coach);
    server.putConfirmedUser(demoAdminId, demoAdminEmail, p.admin);
    return p;
}

} // namespace kv::devserver
