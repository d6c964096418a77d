// korvane_demo: the demo coach's recordings, synced through the application's pipeline into
// the demo sessions of the backend named by KV_BACKEND_URL (scripts/run calls it after starting
// the backend with --demo). Players that have data already are left alone.
//
//   korvane_demo --passwords demo_passwords.json [--email E]

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/services/raw_object_store.h"
#include "platform/base/exception_text.h"
#include "platform/base/json.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/storage/secure_store.h"
#include "runner/tools/demo_recordings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <cstdio>

namespace {

// Runs the event loop until the task ends; its result, or its failure as text.
template <typename T>
std::optional<T> demoToolAwait(QCoro::Task<T> task, QString* error) {
    // Stays empty when the task throws, so a caller tells failure by the missing value and finds
    // the reason in error, which is written only in that case.
    std::optional<T> out;
    bool done = false;
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // its parameters in its own frame while captures would stay in the lambda object. The pointers
    // lead to this function's locals, which stay valid because the loop below runs until finished
    // is set.
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>* o, QString* e, bool* finished) -> QCoro::Task<void> {
        try {
            *o = co_await std::move(t);
        } catch (const std::exception& ex) {
            *e = kv::exceptionText(ex);
        }
        *finished = true;
    };
    // A QCoro task starts at once, so one that never suspends has set done before the loop is
    // reached.
    QCoro::Task<void> running = wrapper(std::move(task), &out, error, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    using namespace kv;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString email = QStringLiteral("coach@korvane.local"), passwords;
    // Stopping one short of the end guarantees a value after each flag: for "--passwords p.json",
    // i is 0, the value at 1 is taken and ++i steps over it.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--email")) email = args[++i];
        else if (args[i] == QLatin1String("--passwords")) passwords = args[++i];
    }
    if (passwords.isEmpty() || qEnvironmentVariable("KV_BACKEND_URL").isEmpty()) {
        std::fprintf(stderr, "usage: KV_BACKEND_URL=… korvane_demo --passwords demo_passwords.json [--email E]\n");
        return 2;
    }
    QFile pw(passwords);
    if (!pw.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(passwords));
        return 2;
    }
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object, so a broken file ends in the same message as a missing email.
    const Json kept = Json::parse(pw.readAll().toStdString(), nullptr, false);
    const std::string key = email.toStdString();
    if (!kept.is_object() || !kept.contains(key) || !kept[key].is_string()) {
        std::fprintf(stderr, "no password for %s in %s\n", qPrintable(email), qPrintable(passwords));
        return 2;
    }

    F::setCurrentFlavor(Flavor::dev);
    auto auth = std::make_shared<CloudAuth>(std::make_shared<InMemorySecureStore>());
    QString error;
    try {
        auth->configure(F::amplifyConfig());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvane_demo: %s\n", qPrintable(exceptionText(e)));
        return 1;
    }
    demoToolAwait(auth->signIn(email, QString::fromStdString(kept[key].get<std::string>())), &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "korvane_demo: sign-in failed: %s\n", qPrintable(error));
        return 1;
    }
    // The sync runs as the signed-in coach, so the session source has to be in place before it
    // starts.
    AuthSessionSource::setInstance(auth);
    Graph::clearClient();
    CloudStorage storage(*auth);
    auto store = std::make_shared<CloudRawObjectStore>(storage);
    // A failed sign-in has already returned, so error is still empty here and later text in it
    // comes from the sync.
    const auto result = demoToolAwait(syncDemoRecordings(store), &error);
    // Cleared before the result is looked at, so that both the failing and the successful exit
    // leave no session source behind.
    AuthSessionSource::setInstance(nullptr);
    if (!result) {
        std::fprintf(stderr, "korvane_demo: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("demo recordings: %d rows (%d with recordings), %d drill rows\n", result->rows, result->recordings,
                result->drillRows);
    return 0;
}
