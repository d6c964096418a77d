/*
 * Carries SIGTERM and SIGINT out of the signal handler, where few calls are allowed, into the Qt
 * event loop: the handler writes a byte to a socket pair, and the notifier on the other end reads
 * it and runs the callback.
 */
#include "runner/termination_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {
namespace {

int wakeFds[2] = {-1, -1};
struct sigaction previousTerm, previousInt;

void onTerminationSignal(int) {
    char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFds[0], &b, 1); // async-signal-safe
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    // Open descriptors mean another instance is active; this one then installs nothing and its
    // destructor changes nothing.
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(wakeFds[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char b;
        [[maybe_unused]] ssize_t n = ::read(wakeFds[1], &b, 1);
        if (onSignal_) onSignal_();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &previousTerm);
    sigaction(SIGINT, &sa, &previousInt);
    installed_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (!installed_) return;
    // Handlers go back before the sockets close, or a signal would write to a closed descriptor.
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    notifier_.reset();
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

} // namespace kv
