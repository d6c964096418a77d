#pragma once

#include "plugin/core/pod_radio.h"

#include <QTimer>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::pod {

// A pod in the same process: it advertises, takes a connection, answers the download, cancel
// and settings commands with real frames cut at the link's notification size, announces its file
// list after its settings, sends telemetry when told, and can be told to drop, delay, duplicate
// or swap frames and to drop the link in the middle of a transfer. Frames go out from the event
// loop, a batch per turn, like notifications of a real link; messages queue behind each other.
class SimulatedPod : public PodRadio {
public:
    struct Options {
        State state = State::on;
        uint64_t address = 0xc47f0e12ab05;
        std::string name = "POD-0001";
        int rssi = -61;
        int mtu = 247;            // ATT MTU; notifications carry mtu - 3 bytes
        int framesPerTurn = 256;  // frames sent per event-loop turn
        int playerNumber = 7;
        int logInterval = 100;
        // Pause before a message that follows another one: the link's receiver delivers a
        // message 50 ms after its last frame and would join a message that came sooner.
        int messageGapMs = 80;
    };

    explicit SimulatedPod(Options options);
    SimulatedPod() : SimulatedPod(Options{}) {}

    void addFile(const std::string& name, std::vector<uint8_t> bytes);

    // Faults of the next transfer, by frame index (0 = the first frame).
    std::set<size_t> dropFrames;
    std::set<size_t> duplicateFrames;
    std::set<size_t> swapWithNext;
    // Holds the frame back for this many milliseconds before it goes out.
    std::map<size_t, int> delayBeforeFrame;
    // Drops the link once this many frames of a transfer went out (-1: never).
    long disconnectAfter = -1;
    // Makes every write fail to start.
    bool failWrites = false;
    // Ends the next connection attempts this way instead of connecting.
    std::optional<ConnectResult> connectFailure;
    // Further advertisers heard on every advertising turn (other devices, odd advertisements).
    std::vector<Advertisement> otherAdvertisers;
    // Entries per file-list message (0: the whole list in one message).
    int fileListEntriesPerMessage = 0;
    // Sends the file list after every settings reply.
    bool fileListAfterSettings = true;

    // Messages the pod sends by itself while connected (nothing without a connection).
    void sendMessage(uint8_t type, const std::vector<uint8_t>& payload);
    void sendFileList();
    // Live telemetry (72 bytes) with the pod's clock at the given wall-clock time.
    void sendTelemetry(bool timeValid, int year, int month, int day, int hour, int minute, int second, int millisecond);
    // The payloads of the file-list messages: length byte, count, entries; later parts without the count.
    std::vector<std::vector<uint8_t>> fileListPayloads() const;

    // Every value the core asked to write, in order (also those without a connection).
    const std::vector<std::vector<uint8_t>>& writes() const { return writes_; }
    bool connected() const { return connected_; }
    bool scanning() const { return scanning_; }
    int connectAttempts() const { return connectAttempts_; }
    // The frames of one message as this pod cuts them.
    static std::vector<std::vector<uint8_t>> framesOf(uint8_t type, const std::vector<uint8_t>& payload, int frameSize);

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    State state() const override { return options_.state; }
    bool startScan() override;
    void stopScan() override;
    void connect(uint64_t address) override;
    void disconnect() override;
    WriteResult write(const std::vector<uint8_t>& value) override;
    int notificationSize() const override { return options_.mtu - 3; }

private:
    void pump();
    void dropLink();

    struct Outgoing {
        std::vector<uint8_t> frame;
        int delayMs = 0;
        bool first = false; // the first frame of a message
    };

    Options options_;
    Callbacks callbacks_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<Outgoing> outgoing_;
    size_t next_ = 0;
    bool connected_ = false;
    bool scanning_ = false;
    int connectAttempts_ = 0;
    std::chrono::steady_clock::time_point lastSent_{};
    QTimer pump_;
    QTimer advertise_;
};

} // namespace kv::pod
