// korvane_devserver --port N --data DIR: the local backend on 127.0.0.1.
#include "devserver/demo_data.h"
#include "devserver/demo_users.h"
#include "devserver/devserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {
// A signal handler may do very little, so it just sets this flag; the timer in main turns the flag
// into an orderly quit.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

// Exits with 2 for a bad port or data folder, with 1 when an exception ends the run, and otherwise
// with the event loop's code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane_devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local GraphQL backend on 127.0.0.1"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the store and the signing key."),
                                  QStringLiteral("DIR"));
    QCommandLineOption demoOption(QStringLiteral("demo"),
                                  QStringLiteral("Seed the demo data set into an empty store, with demo users that can sign in."));
    QCommandLineOption codesOption(QStringLiteral("print-codes"),
                                   QStringLiteral("Print the codes the user pool would mail (they are also in DIR/outbox.jsonl)."));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.addOption(demoOption);
    parser.addOption(codesOption);
    parser.process(app);

    bool ok = false;
    // toUInt clears ok for text, negative numbers and an empty value. The upper bound needs its
    // own test, since 70000 parses well but would narrow to port 4464 in quint16.
    uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "korvane_devserver: --port needs a number from 0 to 65535\n");
        return 2;
    }
    if (!parser.isSet(dataOption) || parser.value(dataOption).isEmpty()) {
        std::fprintf(stderr, "korvane_devserver: --data DIR is required\n");
        return 2;
    }

    kv::devserver::DevServerOptions options;
    options.port = quint16(port);
    options.dataDir = parser.value(dataOption);
    options.printCodes = parser.isSet(codesOption);
    options.referenceData = true;
    try {
        kv::devserver::DevServer server(options);
        // With --port 0 the system picks the port, so the line printed below uses this result and
        // not options.port.
        quint16 actual = server.start();
        if (parser.isSet(demoOption)) {
            const bool seeded = kv::devserver::seedDemoData(server);
            std::printf("demo data %s\n", seeded ? "seeded" : "already present");
            // Runs even when the data was already present, so demo users can still be made for a
            // store that was seeded before.
            const kv::devserver::DemoPasswords demo = kv::devserver::ensureDemoUsers(server, options.dataDir);
            // Shown once, when made; kept in DIR/demo_passwords.json (owner only).
            for (const std::string& email : demo.made) {
                // An address that is neither the coach's nor the admin's gets the assistant's
                // password; a further demo user needs a branch of its own.
                const std::string& password = email == kv::devserver::demoCoachEmail   ? demo.coach
                                              : email == kv::devserver::demoAdminEmail ? demo.admin
                                                                                       : demo.assistant;
                std::printf("demo password %s %s\n", email.c_str(), password.c_str());
            }
        }
        std::printf("listening on 127.0.0.1:%u\n", unsigned(actual));
        // Output to a pipe is buffered in blocks, so without the flush a process waiting for this
        // line would not see it.
        std::fflush(stdout);

        // Installed after start and seeding; a signal before this point has its default effect and
        // ends the process at once.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [] {
            if (stopRequested) QCoreApplication::quit();
        });
        // A stop request is noticed within about 200 ms while the loop is idle.
        poll.start(200);
        int rc = app.exec();
        server.stop();
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvane_devserver: %s\n", e.what());
        return 1;
    }
}
