/*
 * Plays the pod's side of the link inside the process. write() turns a command into a message,
 * framesOf() cuts it into frames, sendMessage() applies the requested faults and appends to one
 * queue, and pump() hands the queue to the notification callback from the event loop. next_ is the
 * first unsent frame; both ways of ending the link and the cancel command empty the queue and
 * reset it. Messages are dropped until connected_ is set, so a caller connects first.
 */
#include "plugin/testing/simulated_pod.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kv::pod {

SimulatedPod::SimulatedPod(Options options) : options_(std::move(options)) {
    pump_.setInterval(0);
    QObject::connect(&pump_, &QTimer::timeout, [this] { pump(); });
    advertise_.setInterval(100);
    QObject::connect(&advertise_, &QTimer::timeout, [this] {
        if (!scanning_ || !callbacks_.advertisement) return;
        callbacks_.advertisement({options_.address, options_.name, options_.rssi});
        // The callback may stop the scan, so the state is tested again before the next advertiser.
        for (const auto& other : otherAdvertisers)
            if (scanning_ && callbacks_.advertisement) callbacks_.advertisement(other);
    });
}

void SimulatedPod::addFile(const std::string& name, std::vector<uint8_t> bytes) { files_[name] = std::move(bytes); }

std::vector<std::vector<uint8_t>> SimulatedPod::framesOf(uint8_t type, const std::vector<uint8_t>& payload, int frameSize) {
    // The first frame has 9 bytes of header, later ones 5. At 244 bytes a frame, 500 payload bytes
    // leave 500 - 235 = 265 for later frames, and 1 + (265 + 238) / 239 gives 3 frames. The
    // subtraction is unsigned, so frameSize must be at least 9.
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
    ++connectAttempts_;
    const bool found = address == options_.address && options_.state == State::on;
    const ConnectResult result = !found ? ConnectResult::deviceNotFound : connectFailure.value_or(ConnectResult::connected);
    // The result arrives from the event loop, after connect() has returned, with connected_
    // already set so the handler can write at once. The timer's context is pump_, so a destroyed
    // pod gets no late call.
    QTimer::singleShot(0, &pump_, [this, result] {
        connected_ = result == ConnectResult::connected;
        if (callbacks_.connectFinished) callbacks_.connectFinished(result);
    });
}

void SimulatedPod::disconnect() {
    connected_ = false;
    outgoing_.clear();
    next_ = 0;
    pump_.stop();
}

PodRadio::WriteResult SimulatedPod::write(const std::vector<uint8_t>& value) {
    writes_.push_back(value);
    if (!connected_) return WriteResult::notConnected;
    if (failWrites) return WriteResult::failed;
    if (value.size() < 2 || value[0] != 0xAE) return WriteResult::started;
    const uint8_t command = value[1];
    if (command == 0x06 && value.size() >= 3) {
        // The name runs from byte 3 to a zero byte or the end; an unknown name gets no reply,
        // though the write counts as started.
        std::string name;
        for (size_t i = 3; i < value.size() && value[i] != 0; ++i) name += char(value[i]);
        auto it = files_.find(name);
        if (it != files_.end()) sendMessage(0x03, it->second);
    } else if (command == 0x08) {
        outgoing_.clear();
        next_ = 0;
        pump_.stop();
    } else if (command == 0x09) {
        sendMessage(0x05, {0, uint8_t(options_.playerNumber), uint8_t(options_.logInterval), uint8_t(options_.logInterval >> 8)});
        if (fileListAfterSettings) sendFileList();
    }
    return WriteResult::started;
}

void SimulatedPod::sendMessage(uint8_t type, const std::vector<uint8_t>& payload) {
    if (!connected_) return;
    auto frames = framesOf(type, payload, notificationSize());
    std::vector<Outgoing> out;
    out.reserve(frames.size());
    // Frame numbers count within this message before drops, and the fault sets stay in force for
    // later messages until changed.
    for (size_t i = 0; i < frames.size(); ++i) {
        if (dropFrames.count(i)) continue;
        auto delay = delayBeforeFrame.find(i);
        const int wait = delay == delayBeforeFrame.end() ? 0 : delay->second;
        if (duplicateFrames.count(i)) {
            // The copy must come before the move; it alone carries the wait and the first mark.
            out.push_back({frames[i], wait, i == 0});
            out.push_back({std::move(frames[i]), 0, false});
        } else {
            out.push_back({std::move(frames[i]), wait, i == 0});
        }
    }
    // These positions count after drops and duplicates. Swaps run in ascending order, so {0, 1}
    // turns A B C into B C A.
    for (size_t i : swapWithNext)
        if (i + 1 < out.size()) std::swap(out[i], out[i + 1]);
    if (next_ >= outgoing_.size()) {
        outgoing_.clear();
        next_ = 0;
    }
    outgoing_.insert(outgoing_.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
    if (!pump_.isActive()) pump_.start();
}

std::vector<std::vector<uint8_t>> SimulatedPod::fileListPayloads() const {
    const size_t count = std::min<size_t>(files_.size(), 255);
    const size_t perMessage = fileListEntriesPerMessage > 0 ? size_t(fileListEntriesPerMessage) : std::max<size_t>(count, 1);
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> part = {0, uint8_t(count)};
    size_t inPart = 0;
    auto finish = [&] {
        // The length byte excludes itself: one 36-byte entry after the count byte gives 37.
        part[0] = uint8_t(std::min<size_t>(part.size() - 1, 255));
        out.push_back(std::move(part));
        part = {0};
        inPart = 0;
    };
    size_t index = 0;
    for (const auto& [name, bytes] : files_) {
        if (index++ == count) break;
        for (size_t i = 0; i < 32; ++i) part.push_back(i < name.size() ? uint8_t(name[i]) : 0);
        const auto size = uint32_t(bytes.size());
        for (int shift = 0; shift < 32; shift += 8) part.push_back(uint8_t(size >> shift));
        if (++inPart == perMessage) finish();
    }
    // With no files, one message with count 0 still goes out.
    if (inPart > 0 || out.empty()) finish();
    return out;
}

void SimulatedPod::sendFileList() {
    for (const auto& payload : fileListPayloads()) sendMessage(0x02, payload);
}

void SimulatedPod::sendTelemetry(bool timeValid, int year, int month, int day, int hour, int minute, int second,
                                 int millisecond) {
    std::vector<uint8_t> p(72, 0);
    p[44] = timeValid ? 1 : 0;
    p[45] = uint8_t(year);
    p[46] = uint8_t(year >> 8);
    p[47] = uint8_t(month);
    p[48] = uint8_t(day);
    p[49] = uint8_t(hour);
    p[50] = uint8_t(minute);
    p[51] = uint8_t(second);
    p[52] = uint8_t(millisecond);
    p[53] = uint8_t(millisecond >> 8);
    sendMessage(0x01, p);
}

void SimulatedPod::dropLink() {
    connected_ = false;
    outgoing_.clear();
    next_ = 0;
    pump_.stop();
    if (callbacks_.linkLost) callbacks_.linkLost();
}

void SimulatedPod::pump() {
    for (int n = 0; n < options_.framesPerTurn && next_ < outgoing_.size(); ++n) {
        // Tested before sending: with 3, frames 0 to 2 go out and the link drops in place of the
        // next.
        if (disconnectAfter >= 0 && long(next_) >= disconnectAfter) return dropLink();
        Outgoing& item = outgoing_[next_];
        if (item.first) {
            // Clearing the mark makes the gap count once. If the last frame left exactly 30 ms ago
            // and the gap is 80, the wait is 51 ms, the extra one covering the cut to whole
            // milliseconds.
            item.first = false;
            const auto since = std::chrono::steady_clock::now() - lastSent_;
            const auto gap = std::chrono::milliseconds(options_.messageGapMs);
            if (since < gap)
                item.delayMs = std::max(item.delayMs,
                                        int(std::chrono::duration_cast<std::chrono::milliseconds>(gap - since).count()) + 1);
        }
        if (item.delayMs > 0) {
            // Zeroing the delay lets the frame go out when the pump restarts instead of waiting
            // again.
            const int wait = std::exchange(item.delayMs, 0);
            pump_.stop();
            QTimer::singleShot(wait, &pump_, [this] {
                if (connected_) pump_.start();
            });
            return;
        }
        // Moved out and counted before the callback, since the handler may queue messages or clear
        // the queue, which would leave item dangling.
        auto frame = std::move(outgoing_[next_++].frame);
        lastSent_ = std::chrono::steady_clock::now();
        if (callbacks_.notification) callbacks_.notification(frame);
        if (!connected_) return; // the handler disconnected
    }
    if (next_ >= outgoing_.size()) pump_.stop();
}

} // namespace kv::pod
