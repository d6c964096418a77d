#include "runner/command_line.h"
#include "runner/runner.h"
#include "runner/version.h"
#include "platform/system/app_links.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Read before the toolkit takes its own options out of argv.
    QStringList arguments = kv::readCommandLineUtf8(argc, argv);
    // No GL here: the welcome page needs none. The map module shares the web views' GL contexts
    // when the first map is built (its load brings in the GL stack).
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(kv::runner_info::companyName));
    QCoreApplication::setApplicationName(QString::fromUtf8(kv::runner_info::productName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kv::runner_info::version));
    // A link opened while the program runs goes to that program (a second window would sign in again).
    if (kv::AppLinks::handOver(arguments)) return 0;
    return kv::runKorvaneApp(std::move(arguments));
}
