#pragma once

#include "plugin/core/pod_radio.h"

#include <QTimer>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv::pod {

// A pod in the same process: it advertises, takes a connection, answers the download, cancel
// and settings commands with real frames cut at the link's notification size, and can be told
// to drop, duplicate or swap frames and to drop the link in the middle of a transfer. Frames go
// out from the event loop, a batch per turn, like notifications of a real link.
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
        int logInterval = 1;
    };

    explicit SimulatedPod(Options options);
    SimulatedPod() : SimulatedPod(Options{}) {}

    void addFile(const std::string& name, std::vector<uint8_t> bytes);

    // Faults of the next transfer, by frame index (0 = the first frame).
    std::set<size_t> dropFrames;
    std::set<size_t> duplicateFrames;
    std::set<size_t> swapWithNext;
    // Drops the link once this many frames of a transfer went out (-1: never).
    long disconnectAfter = -1;
    // Makes every write fail to start.
    bool failWrites = false;

    // Every value the core asked to write, in order (also those without a connection).
    const std::vector<std::vector<uint8_t>>& writes() const { return writes_; }
    bool connected() const { return connected_; }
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
    void send(uint8_t type, const std::vector<uint8_t>& payload);
    void pump();

    Options options_;
    Callbacks callbacks_;
    std::map<std::string, std::vector<uint8_t>> files_;
    std::vector<std::vector<uint8_t>> writes_;
    std::vector<std::vector<uint8_t>> outgoing_;
    size_t next_ = 0;
    bool connected_ = false;
    bool scanning_ = false;
    QTimer pump_;
    QTimer advertise_;
};

} // namespace kv::pod
