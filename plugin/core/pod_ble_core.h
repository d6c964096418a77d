#pragma once

#include "plugin/core/keep_awake.h"
#include "plugin/core/pod_radio.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::pod {

// The address of a device id: six colon-separated groups of one or two hexadecimal digits (either
// case), most significant first; nullopt for any other text (never throws).
std::optional<uint64_t> deviceIdAddress(const std::string& id);

// The pod link's core: the radio check and scan, the connection (keeping the computer awake while
// a pod is connected), command writes, joining notification frames into whole pod messages and
// the native file download. Lives on the plug-in's thread; every callback runs there too.
class PodBLECore {
public:
    using Clock = std::chrono::steady_clock;

    // Reassembly constants.
    static constexpr size_t kShortestFrame = 5;
    static constexpr size_t kShortestFirstFrame = 9;
    static constexpr uint32_t kMaxFrameCount = 500000;
    // The largest message one announcement may ask room for: a pod file is at most this large.
    static constexpr uint64_t kMaxMessageBytes = 64ull * 1024 * 1024;
    static constexpr size_t kMaxReservation = 0xA00000;
    static constexpr std::chrono::milliseconds kDeliveryDelay{50};
    static constexpr std::chrono::milliseconds kWatchdogTick{1000};
    static constexpr std::chrono::milliseconds kSilenceFinish{60000};
    static constexpr std::chrono::milliseconds kSilenceNearlyComplete{2500};
    static constexpr std::chrono::milliseconds kSkipNoticeDelay{600};
    static constexpr uint8_t kSkipNotice = 0xDA;
    static constexpr uint8_t kCommandLead = 0xAE;

    struct Callbacks {
        std::function<void(const std::string&)> status;
        std::function<void(const PodRadio::Advertisement&)> scan;
        std::function<void(const std::vector<uint8_t>&)> payload;
        // A diagnostic line (a refused announcement, a reset half-received message).
        std::function<void(const std::string&)> log;
    };

    // Without a keep-awake the request is only remembered (keepAwakeOn()).
    explicit PodBLECore(PodRadio& radio, std::unique_ptr<KeepAwake> keepAwake = nullptr);
    ~PodBLECore();
    PodBLECore(const PodBLECore&) = delete;
    PodBLECore& operator=(const PodBLECore&) = delete;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Scanning and the connection (status texts of the channel protocol).
    void startScan();
    void stopScan();
    // Stops the scan, reports "Connecting..." and connects to the id of a scan result (six
    // colon-separated groups of one or two hexadecimal digits); another id finds no device.
    void connectToDevice(const std::string& id);
    void connect(uint64_t address);
    // Always reports "Disconnected", except when called while a disconnect is running.
    void disconnect();
    bool keepAwakeOn() const { return keepAwake_->awake(); }
    // The wait between "Connected" and the cancel that puts the pod in a known state.
    static constexpr std::chrono::milliseconds kSettleDelay{1000};

    // Writes the lead byte and the command; "Write Error" when the radio refuses it.
    void writeCommand(const std::vector<uint8_t>& command);

    // One notification's bytes.
    void processDownloadData(const std::vector<uint8_t>& frame);

    void downloadFile(const std::string& name, int64_t filterStart, int64_t filterEnd, int32_t totalFiles, int32_t currentIndex);
    void cancelDownload();

    // The local time of a record head's calendar fields in milliseconds since the epoch (the C
    // library decides daylight saving); -1,000 when it cannot be converted.
    static int64_t localRecordMillis(int year, int month, int day, int hour, int minute, int second);
    // Bytes reserved for a message of `frames` frames of `frameLength` bytes.
    static size_t reservationFor(int32_t frameLength, int32_t frames);

    // For tests: the reassembly state.
    int32_t receivedFrames() const { return received_; }
    int32_t expectedFrames() const { return expected_; }
    size_t bufferedBytes() const { return buffer_.size(); }
    bool watchdogRunning() const { return watchdog_.isActive(); }
    // The clock the watchdog measures silence with (tests move it).
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
    // How long a half-received message may wait for its next frame outside a native download.
    void setSilenceReset(std::chrono::milliseconds silence) { silenceReset_ = silence; }
    static constexpr std::chrono::milliseconds kScanTimeout{15000};
    // How long a scan runs before it stops by itself (tests shorten it).
    void setScanTimeout(std::chrono::milliseconds timeout) { scanTimeoutLength_ = timeout; }
    bool scanTimeoutRunning() const { return scanTimeout_.isActive(); }

private:
    void resetReassembly();
    void deliver();
    void scheduleDelivery();
    void serveDeliveries();
    void serveSkipNotices();
    void watchdogTick();
    bool windowSaysSkip() const;
    void sendPayload(const std::vector<uint8_t>& bytes);
    void status(const char* text);
    void log(const std::string& line);

    void connectFinished(PodRadio::ConnectResult result);

    PodRadio& radio_;
    std::unique_ptr<KeepAwake> keepAwake_;
    Callbacks callbacks_;
    bool disconnecting_ = false;
    std::function<Clock::time_point()> now_;

    std::vector<uint8_t> buffer_;
    int32_t received_ = 0;
    int32_t expected_ = 0;
    int32_t frameLength_ = 0;
    uint8_t messageType_ = 0;
    int64_t filterStart_ = 0;
    int64_t filterEnd_ = 0;
    bool windowActive_ = false;
    bool windowProbed_ = false;
    bool downloading_ = false;
    Clock::time_point lastNotification_{};

    // Deliveries due, one per frame that found the message complete, served by one timer.
    std::vector<Clock::time_point> deliveriesDue_;
    QTimer delivery_;
    QTimer watchdog_;   // ticks while a native download runs
    QTimer silence_;    // resets a half-received message the pod stopped sending
    std::vector<Clock::time_point> skipNoticesDue_;
    QTimer skipNotice_;
    QTimer scanTimeout_;
    QTimer settle_;     // the cancel written a second after "Connected"
    std::chrono::milliseconds silenceReset_{60000};
    std::chrono::milliseconds scanTimeoutLength_{kScanTimeout};
};

} // namespace kv::pod
