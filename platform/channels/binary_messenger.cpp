/*
 * Connects two endpoints through one shared core that holds a handler table per side and a poster
 * to the UI thread. A send queues a task that looks up the other side's handler only when it runs,
 * and the answer is posted back the same way. Queued tasks and endpoints share ownership of the
 * core, so it outlives the bus while any of them remains.
 */
#include "platform/channels/binary_messenger.h"
#include "platform/base/platform_log_categories.h"

#include <QDebug>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace kv {

struct MessageBus::Core {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers[2];
    UiTaskRunner::Poster post;

    // Returns a shared pointer so the handler stays alive while it runs, even if it replaces or
    // removes itself. The lock is released before the call.
    std::shared_ptr<BinaryMessageHandler> handler(int side, const std::string& channel) {
        std::lock_guard lock(mutex);
        auto it = handlers[side].find(channel);
        return it == handlers[side].end() ? nullptr : it->second;
    }
};

namespace {

class Endpoint : public BinaryMessenger {
public:
    Endpoint(std::shared_ptr<MessageBus::Core> core, int side) : core_(std::move(core)), side_(side) {}

    void send(const std::string& channel, const QByteArray& message, BinaryReply onReply) override {
        auto core = core_;
        int target = 1 - side_;
        core->post([core, target, channel, message, onReply = std::move(onReply)] {
            auto handler = core->handler(target, channel);
            if (!handler) {
                if (onReply) onReply(QByteArray());
                return;
            }
            BinaryReply reply;
            if (onReply) {
                auto answered = std::make_shared<std::atomic<bool>>(false);
                reply = [post = core->post, onReply, answered, channel](const QByteArray& r) {
                    // The exchange is atomic, so when two threads answer at once exactly one gets
                    // through.
                    if (answered->exchange(true)) {
                        qCWarning(kvChannels).noquote() << "[BinaryMessenger] second reply on" << QString::fromStdString(channel) << "ignored";
                        return;
                    }
                    post([onReply, r] { onReply(r); });
                };
            } else {
                // Gives the handler something callable, so it need not check whether the sender
                // wants an answer.
                reply = [](const QByteArray&) {};
            }
            (*handler)(message, std::move(reply));
        });
    }

    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        std::lock_guard lock(core_->mutex);
        if (handler) {
            core_->handlers[side_][channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
        } else {
            core_->handlers[side_].erase(channel);
        }
    }

private:
    std::shared_ptr<MessageBus::Core> core_;
    int side_;
};

} // namespace

MessageBus::MessageBus() : core_(std::make_shared<Core>()) {
    core_->post = runner_.poster();
    application_ = std::make_unique<Endpoint>(core_, 0);
    platform_ = std::make_unique<Endpoint>(core_, 1);
}

MessageBus::~MessageBus() {
    // Declared outside the locked block so the handlers are destroyed after the mutex is released;
    // a captured object may call back into the bus from its destructor.
    std::unordered_map<std::string, std::shared_ptr<BinaryMessageHandler>> dropped[2];
    {
        std::lock_guard lock(core_->mutex);
        for (int i = 0; i < 2; ++i) dropped[i].swap(core_->handlers[i]);
    }
}

BinaryMessenger& MessageBus::application() { return *application_; }
BinaryMessenger& MessageBus::platform() { return *platform_; }

} // namespace kv
