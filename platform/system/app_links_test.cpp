/*
 * Tests which texts count as invitation links, and the handover of a link between two programs.
 * Both ends of the handover live in this one process: the listener runs on the main thread's event
 * loop, while the blocking sender runs on a second thread. A test-only socket name is set first
 * and cleared at the end.
 */
#include "platform/system/app_links.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace kv {
namespace {

const QString token = QStringLiteral("5f0c2a9e-1b7d-4c3e-9a8f-0123456789ab");

TEST(AppLinks, ReadsInvitationLinksOnly) {
    // The upper-case web link with blanks and a final slash must equal this path too, which covers
    // trimming, lower-casing and slash removal in one case.
    const QString path = QStringLiteral("/invite/") + token;
    struct Case {
        QString link;
        std::optional<QString> want;
    } cases[] = {
        {QStringLiteral("korvane://invite/") + token, path},
        {QStringLiteral("https://app.korvane.example/invite/") + token, path},
        {QStringLiteral(" http://localhost:8080/invite/") + token.toUpper() + QStringLiteral("/ "), path},
        {path, path},
        {QStringLiteral("/invite/not-a-token"), std::nullopt},
        {QStringLiteral("/invite/") + token + QStringLiteral("/../admin"), std::nullopt},
        {QStringLiteral("korvane://admin/") + token, std::nullopt},
        {QStringLiteral("file:///invite/") + token, std::nullopt},
        {QStringLiteral("/home"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AppLinks::pathOf(c.link), c.want) << c.link.toStdString();
    // An option's value is the option's, not a link.
    EXPECT_EQ(AppLinks::pathInArguments({QStringLiteral("--location"), path}), std::nullopt);
    EXPECT_EQ(AppLinks::pathInArguments({QStringLiteral("--demo"), QStringLiteral("korvane://invite/") + token}), path);
}

// A later program hands its link to the one that listens, which opens it; without a listener the
// later program keeps its link and starts as usual.
TEST(AppLinks, AProgramStartedWithALinkHandsItToTheRunningOne) {
    // The process id keeps this test away from a running program and from other test runs at the
    // same time.
    AppLinks::setServerName(QStringLiteral("korvane-links-test-%1").arg(QCoreApplication::applicationPid()));
    const QStringList arguments{QStringLiteral("korvane://invite/") + token};
    auto handOverAside = [&](QStringList args) {
        // The sender blocks its thread until it is answered, and the answer comes from the main
        // event loop. Calling it directly here would stop the listener from replying, so it runs
        // aside while the loop below processes events for up to five seconds.
        std::future<bool> done = std::async(std::launch::async, [args] { return AppLinks::handOver(args, 2000); });
        QElapsedTimer clock;
        clock.start();
        while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && clock.elapsed() < 5000)
            QCoreApplication::processEvents();
        return done.get();
    };
    EXPECT_FALSE(handOverAside(arguments)); // nobody listens

    AppLinks& links = AppLinks::instance();
    // The spy must exist before the first handover, since a signal emitted earlier would not be
    // recorded.
    QSignalSpy opened(&links, &AppLinks::opened);
    ASSERT_TRUE(links.listen());
    EXPECT_TRUE(handOverAside(arguments));
    EXPECT_FALSE(handOverAside({QStringLiteral("--demo")})); // no link: nothing handed over
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("/invite/") + token);
    // The shared instance and the name override outlive this test, so both are put back.
    links.close();
    AppLinks::setServerName(QString());
}

} // namespace
} // namespace kv
