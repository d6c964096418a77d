/*
 * Tests the manifest rules, the update status, the installer's file name, and the download path
 * from the HTTP answer to the saved file. The manifest tests work on plain JSON and structs, while
 * the service tests talk to small servers on the local machine: one that serves bodies by name and
 * one that breaks off in the middle of an answer. failureOf turns the outcome of a task into text,
 * so one comparison checks both the exception's type and its message. The opener is replaced by a
 * recording launcher, so no test starts a desktop program.
 */
#include "app/services/windows_update/windows_update_service.h"
#include "platform/base/json.h"
#include "platform/system/url_launcher.h"
#include "platform/testing/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Has the right shape, 64 lowercase hex characters, but isn't computed from any package used here.
// It serves where only the format counts or where the download fails before the checksum.
const char* const kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A manifest that passes every rule. Tests change one key at a time, so a failure can come only
// from that key.
Json goodManifest() {
    return Json{{"version", "1.0.1"}, {"build", 54}, {"url", "https://download.korvane.app/linux/korvane.AppImage"},
                {"sha256", kSha}, {"minimumBuild", 0}};
}

// Returns the rule's message, or an empty string when the manifest is accepted. Other exception
// types pass through and fail the test.
QString formatError(const Json& doc) {
    try {
        WindowsUpdateManifest::fromJson(doc);
    } catch (const WindowsUpdateFormatException& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(WindowsUpdateManifest, RulesInOrderWithTheirTexts) {
    struct Row {
        const char* key;
        Json value; // null: key removed
        const char* error; // "" = valid
    };
    // The less obvious rows: 53.0 is refused although its value is whole, and so is "54" as text.
    // The scheme may be in capitals, but the digest may not. With build 54 a minimumBuild of 54 is
    // the highest allowed, so 55 fails. Unknown keys are ignored.
    const std::vector<Row> rows = {
        {"version", nullptr, "latest.json: \"version\" must be a non-empty string"},
        {"version", "", "latest.json: \"version\" must be a non-empty string"},
        {"build", 0, "latest.json: \"build\" must be a positive integer"},
        {"build", 53.0, "latest.json: \"build\" must be a positive integer"},
        {"build", "54", "latest.json: \"build\" must be a positive integer"},
        {"url", "http://download.korvane.app/x", "latest.json: \"url\" must be an https URL"},
        {"url", "not a url", "latest.json: \"url\" must be an https URL"},
        {"url", "HTTPS://download.korvane.app/x.deb", ""},
        {"sha256", QString(kSha).toUpper().toStdString(), "latest.json: \"sha256\" must be 64 lowercase hex characters"},
        {"sha256", "abc", "latest.json: \"sha256\" must be 64 lowercase hex characters"},
        {"minimumBuild", -1, "latest.json: \"minimumBuild\" must be an integer from 0 to \"build\""},
        {"minimumBuild", 55, "latest.json: \"minimumBuild\" must be an integer from 0 to \"build\""},
        {"minimumBuild", 54, ""},
        {"extra", "ignored", ""},
    };
    for (const auto& row : rows) {
        // Names the key in a failure report, since every row fails at the same assertion.
        SCOPED_TRACE(row.key);
        Json doc = goodManifest();
        if (row.value.is_null()) doc.erase(row.key);
        else doc[row.key] = row.value;
        EXPECT_EQ(formatError(doc).toStdString(), std::string(row.error));
    }
    // The first broken key wins.
    EXPECT_EQ(formatError(Json{{"build", -1}}), "latest.json: \"version\" must be a non-empty string");
}

// The installed build is 53 throughout. A manifest build of 53 is up to date and 54 is available.
// With build 60 and minimumBuild 54 the update is required, because 53 lies below the minimum.
TEST(WindowsUpdateManifest, StatusByInstalledBuild) {
    WindowsUpdateManifest m = WindowsUpdateManifest::fromJson(goodManifest());
    m.build = 53;
    EXPECT_EQ(updateStatusFor(53, m), WindowsUpdateStatus::upToDate);
    m.build = 54;
    EXPECT_EQ(updateStatusFor(53, m), WindowsUpdateStatus::available);
    m.build = 60;
    m.minimumBuild = 54;
    EXPECT_EQ(updateStatusFor(53, m), WindowsUpdateStatus::required);
    EXPECT_EQ(toString(WindowsUpdateStatus::required), "WindowsUpdateStatus.required");
}

TEST(WindowsUpdateManifest, TheFileNameIsBuiltFromASanitisedVersion) {
    WindowsUpdateManifest m = WindowsUpdateManifest::fromJson(goodManifest());
    EXPECT_EQ(installerFileName(m), "Korvane-Setup-1.0.1+54.AppImage");
    // In these rows ASCII digits, dots and hyphens survive and letters, slashes and backslashes
    // go: "1.0/../x" becomes "1.0..". A version left without a digit becomes "0", which covers
    // ".." and the non-ASCII digits of the last row.
    const std::vector<std::pair<QString, QString>> rows = {
        {"../../../../home/user/.bashrc", "Korvane-Setup-0+54.AppImage"},
        {"1.0/../x", "Korvane-Setup-1.0..+54.AppImage"},
        {"1.2.3-beta\\evil", "Korvane-Setup-1.2.3-+54.AppImage"},
        {"..", "Korvane-Setup-0+54.AppImage"},
        {"١٢٣", "Korvane-Setup-0+54.AppImage"},
    };
    for (const auto& [version, name] : rows) {
        m.version = version;
        EXPECT_EQ(installerFileName(m), name) << version.toStdString();
        // Dots may remain in the name, but without a slash they can't act as a step to another
        // folder.
        EXPECT_FALSE(installerFileName(m).contains('/'));
    }
}

// The update host: serves named bodies, 404 for the rest.
class UpdateHost {
public:
    // The route captures this, so the host must stay where it was built. Bodies are looked up at
    // each request, which lets tests fill files after construction.
    UpdateHost() {
        server.route("/<arg>", [this](const QString& name) {
            auto it = files.find(name);
            if (it == files.end()) return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
            return QHttpServerResponse("application/octet-stream", it->second);
        });
        // Port 0 lets the system pick a free port, and listen returns the one it chose; url
        // depends on it.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name); }
    QHttpServer server;
    quint16 port = 0;
    std::map<QString, QByteArray> files;
};

// Promises a long body, sends a little and hangs up.
class DroppingHost {
public:
    // Waits for the request before answering, so the client gets a proper 200 header first. Then 7
    // of the promised 100000 bytes follow and the connection closes, which makes the client report
    // an error together with status 200.
    DroppingHost() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npartial");
                s->flush();
                s->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/pkg").arg(server.serverPort()); }
    QTcpServer server;
};

// E is named by the caller and T is deduced from the task. An exception of another type comes back
// with the prefix "other: " and success as "no failure", so neither can match an expected message
// by accident.
template <typename E, typename T>
QString failureOf(QCoro::Task<T> task) {
    try {
        test::runTask(std::move(task));
    } catch (const E& e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

TEST(WindowsUpdateService, FetchesTheManifest) {
    UpdateHost host;
    host.files["latest.json"] = QByteArray::fromStdString(goodManifest().dump());
    host.files["list.json"] = "[1,2]";
    // The version is valid here, so the check gets as far as the missing build.
    host.files["broken.json"] = QByteArray::fromStdString(Json{{"version", "1"}}.dump());
    WindowsUpdateService service(host.url("latest.json"));
    EXPECT_EQ(test::runTask(service.fetchManifest()).build, 54);
    // The temporary service lives until the end of the full expression, and failureOf has run the
    // task to its end by then.
    EXPECT_EQ(failureOf<WindowsUpdateFormatException>(WindowsUpdateService(host.url("list.json")).fetchManifest()),
              "latest.json: expected a JSON object");
    EXPECT_EQ(failureOf<WindowsUpdateFormatException>(WindowsUpdateService(host.url("broken.json")).fetchManifest()),
              "latest.json: \"build\" must be a positive integer");
    EXPECT_EQ(failureOf<UpdateHttpException>(WindowsUpdateService(host.url("missing.json")).fetchManifest()),
              "Update check failed: " + host.url("missing.json") + " returned 404");
}

TEST(WindowsUpdateService, DownloadsOnlyAVerifiedPackageUnderASafeName) {
    UpdateHost host;
    const QByteArray package = "#!/bin/sh\necho package\n";
    host.files["pkg.deb"] = package;
    QTemporaryDir root;
    const QString folder = root.filePath("downloads");
    // The folder is made here because downloadInstaller doesn't create it.
    QDir().mkpath(folder);
    // Filled in by hand and not through fromJson, which would refuse the local server's http
    // address.
    WindowsUpdateManifest m;
    m.version = "1.0.1";
    m.build = 54;
    m.url = host.url("pkg.deb");
    m.sha256 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    WindowsUpdateService service(host.url("latest.json"));

    const QString file = test::runTask(service.downloadInstaller(m, folder));
    // The extension comes from the package address, here pkg.deb, where the manifest used above
    // gives .AppImage.
    EXPECT_EQ(file, QDir(folder).filePath("Korvane-Setup-1.0.1+54.deb"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), package);

    // A hostile version text stays inside the folder.
    WindowsUpdateManifest hostile = m;
    // No digit survives in this text, so the file is named with version "0" and lands beside the
    // first one.
    hostile.version = "../../escaped";
    const QString inside = test::runTask(service.downloadInstaller(hostile, folder));
    EXPECT_EQ(QFileInfo(inside).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("escaped")));

    // One character off: nothing written.
    WindowsUpdateManifest wrong = m;
    // Another version gives a file name that the first download didn't create; otherwise the check
    // that no file exists would mean nothing.
    wrong.version = "1.0.2";
    // Swaps the first character for one that is sure to differ, whatever the digest starts with,
    // and keeps it valid hex.
    wrong.sha256[0] = wrong.sha256[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(failureOf<UpdateStateException>(service.downloadInstaller(wrong, folder)),
              "Downloaded installer for 1.0.2 (54) failed its checksum");
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(installerFileName(wrong))));

    WindowsUpdateManifest gone = m;
    gone.url = host.url("nothing.deb");
    EXPECT_EQ(failureOf<UpdateHttpException>(service.downloadInstaller(gone, folder)),
              "Update download failed: " + gone.url + " returned 404");
}

TEST(WindowsUpdateService, ADroppedConnectionFailsAndWritesNothing) {
    DroppingHost host;
    QTemporaryDir folder;
    WindowsUpdateManifest m;
    m.version = "1.0.1";
    m.build = 54;
    m.url = host.url();
    m.sha256 = kSha;
    // Nothing is requested from this address, because the test calls only downloadInstaller, which
    // uses the manifest's own url.
    WindowsUpdateService service("http://127.0.0.1:1/latest.json");
    // Only the start of the message is compared, as the rest is Qt's error text. The prefix also
    // tells this failure from a checksum error, which is a runtime_error too.
    EXPECT_TRUE(failureOf<std::runtime_error>(service.downloadInstaller(m, folder.path())).startsWith("Network error for "));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST(WindowsUpdateService, APackageIsHandedToTheDesktopOpenerNeverRun) {
    RecordingUrlLauncher launcher;
    // The launcher is a local object installed by pointer for the whole process, so it is taken
    // out again before it goes out of scope.
    UrlLauncher::setInstance(&launcher);
    WindowsUpdateService service("https://download.korvane.app/windows/latest.json");
    test::runTask(service.startInstaller("/tmp/Korvane-Setup-1.0.1+54.deb"));
    ASSERT_EQ(launcher.launched.size(), 1);
    EXPECT_EQ(launcher.launched[0], QUrl::fromLocalFile("/tmp/Korvane-Setup-1.0.1+54.deb"));
    // From here the launcher reports that the desktop refused the file, which startInstaller must
    // turn into an exception.
    launcher.result = false;
    EXPECT_EQ(failureOf<UpdateStateException>(service.startInstaller("/tmp/x")), "The desktop could not open /tmp/x");
    UrlLauncher::setInstance(nullptr);
}

} // namespace
} // namespace kv
