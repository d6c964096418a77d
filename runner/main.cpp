#include "runner/command_line.h"
#include "runner/runner.h"
#include "runner/version.h"
#include "platform/system/app_links.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Read before the toolkit takes its own options out of argv.
    QStringList arguments = kv::readCommandLineUtf8(argc, argv);
    // The web views of the map pages live in the application library, loaded after this point:
    // their GL contexts must be shared from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(kv::runner_info::companyName));
    QCoreApplication::setApplicationName(QString::fromUtf8(kv::runner_info::productName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kv::runner_info::version));
    // A link opened while the program runs goes to that program (a second window would sign in again).
    if (kv::AppLinks::handOver(arguments)) return 0;
    return kv::runKorvaneApp(std::move(arguments));
}
