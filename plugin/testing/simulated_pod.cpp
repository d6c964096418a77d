#include "plugin/testing/simulated_pod.h"

#include <algorithm>

namespace kv::pod {

SimulatedPod::SimulatedPod(Options options) : options_(std::move(options)) {
    pump_.setInterval(0);
    QObject::connect(&pump_, &QTimer::timeout, [this] { pump(); });
    advertise_.setInterval(100);
    QObject::connect(&advertise_, &QTimer::timeout, [this] {
        if (scanning_ && callbacks_.advertisement) callbacks_.advertisement({options_.address, options_.name, options_.rssi});
    });
}

void SimulatedPod::addFile(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }

std::vector<std::vector<uint8_t>> SimulatedPod::framesOf(uint8_t type, const std::vector<uint8_t>& payload, int frameSize) {
    const size_t firstRoom = size_t(frameSize - 9), laterRoom = size_t(frameSize - 5);
    const size_t rest = payload.size() > firstRoom ? payload.size() - firstRoom : 0;
    const uint32_t count = uint32_t(1 + (rest + laterRoom - 1) / laterRoom);
    std::vector<std::vector<uint8_t>> frames;
    frames.reserve(count);
    std::vector<uint8_t> first = {type, 0, 0, 0, 0, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    const size_t n = std::min(payload.size(), firstRoom);
    first.insert(first.end(), payload.begin(), payload.begin() + long(n));
    frames.push_back(std::move(first));
    for (size_t at = n; at < payload.size(); at += laterRoom) {
        std::vector<uint8_t> f(5, 0);
        f.insert(f.end(), payload.begin() + long(at), payload.begin() + long(std::min(payload.size(), at + laterRoom)));
        frames.push_back(std::move(f));
    }
    return frames;
}

bool SimulatedPod::startScan() {
    if (options_.state != State::on) return false;
    scanning_ = true;
    advertise_.start();
    return true;
}

void SimulatedPod::stopScan() {
    scanning_ = false;
    advertise_.stop();
}

void SimulatedPod::connect(uint64_t address) {
    const bool found = address == options_.address && options_.state == State::on;
    QTimer::singleShot(0, &pump_, [this, found] {
        connected_ = found;
        if (callbacks_.connectFinished)
            callbacks_.connectFinished(found ? ConnectResult::connected : ConnectResult::deviceNotFound);
    });
}

void SimulatedPod::disconnect() {
    connected_ = false;
    outgoing_.clear();
    pump_.stop();
}

PodRadio::WriteResult SimulatedPod::write(const std::vector<uint8_t>& value) {
    writes_.push_back(value);
    if (!connected_) return WriteResult::notConnected;
    if (failWrites) return WriteResult::failed;
    if (value.size() < 2 || value[0] != 0xAE) return WriteResult::started;
    const uint8_t command = value[1];
    if (command == 0x06 && value.size() >= 3) {
        std::string name;
        for (size_t i = 3; i < value.size() && value[i] != 0; ++i) name += char(value[i]);
        auto it = files_.find(name);
        if (it != files_.end()) send(0x03, it->second);
    } else if (command == 0x08) {
        outgoing_.clear();
        pump_.stop();
    } else if (command == 0x09) {
        send(0x05, {uint8_t(options_.playerNumber), uint8_t(options_.playerNumber >> 8), uint8_t(options_.logInterval),
                    uint8_t(options_.logInterval >> 8)});
    }
    return WriteResult::started;
}

void SimulatedPod::send(uint8_t type, const std::vector<uint8_t>& payload) {
    auto frames = framesOf(type, payload, notificationSize());
    std::vector<std::vector<uint8_t>> out;
    out.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        if (dropFrames.count(i)) continue;
        out.push_back(frames[i]);
        if (duplicateFrames.count(i)) out.push_back(frames[i]);
    }
    for (size_t i : swapWithNext)
        if (i + 1 < out.size()) std::swap(out[i], out[i + 1]);
    outgoing_ = std::move(out);
    next_ = 0;
    pump_.start();
}

void SimulatedPod::pump() {
    for (int n = 0; n < options_.framesPerTurn && next_ < outgoing_.size(); ++n) {
        if (disconnectAfter >= 0 && long(next_) >= disconnectAfter) {
            connected_ = false;
            outgoing_.clear();
            pump_.stop();
            if (callbacks_.linkLost) callbacks_.linkLost();
            return;
        }
        auto frame = outgoing_[next_++];
        if (callbacks_.notification) callbacks_.notification(frame);
        if (!connected_) return; // the handler disconnected
    }
    if (next_ >= outgoing_.size()) pump_.stop();
}

} // namespace kv::pod
