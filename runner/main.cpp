#include "runner/command_line.h"
#include "runner/runner.h"
#include "runner/version.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Read before the toolkit takes its own options out of argv.
    QStringList arguments = kv::readCommandLineUtf8(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromUtf8(kv::runner_info::companyName));
    QCoreApplication::setApplicationName(QString::fromUtf8(kv::runner_info::productName));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(kv::runner_info::version));
    return kv::runKorvaneApp(std::move(arguments));
}
