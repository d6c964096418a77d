#pragma once

#include "platform/channels/ui_task_runner.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <string>

namespace kv {

// Answers one message; callable once, from any thread. An empty reply means "no answer"
// (no handler, or a method that is not implemented).
using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;

// One side of the named channels between the application and the native plug-ins.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends a message to the other side's handler for the channel. Callable from any thread; the
    // handler runs on the UI thread, and so does the reply callback when one is given. Messages
    // sent from one thread arrive in the order they were sent.
    virtual void send(const std::string& channel, const QByteArray& message, BinaryReply onReply = nullptr) = 0;
    // Installs (or, with an empty handler, removes) this side's handler for the channel.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// The engine's two connected messengers: what one side sends, the other side's handler receives.
// Created on the UI thread, which is where every handler and reply runs.
class MessageBus {
public:
    MessageBus();
    ~MessageBus();
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;

    BinaryMessenger& application();
    BinaryMessenger& platform();
    const UiTaskRunner& taskRunner() const { return runner_; }

    struct Core;

private:
    UiTaskRunner runner_;
    std::shared_ptr<Core> core_;
    std::unique_ptr<BinaryMessenger> application_;
    std::unique_ptr<BinaryMessenger> platform_;
};

} // namespace kv
