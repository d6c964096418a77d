/*
 * Drives a pod through a PodRadio: it scans, connects, requests a file and joins notification
 * frames into one message for the payload callback. A successful connect starts the settle timer,
 * which writes a command; downloadFile writes the request, and processDownloadData then fills
 * buffer_ until the announced frame count is reached. A complete message leaves through deliver
 * after a delay. During a download the watchdog ends a silent transfer; outside one the silence
 * timer drops an unfinished message. The timers need a running Qt event loop.
 */
#include "plugin/core/pod_ble_core.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

namespace kv::pod {

namespace {

// Lowest byte first: 10 27 00 00 gives 10000. The caller must make sure that four bytes exist from
// at on.
uint32_t coreLe32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Tells whether a record's date could start here: a little-endian year, then month and day. E9 07
// 05 14 reads as 2025, month 5, day 20, and passes.
bool corePlausibleDate(const std::vector<uint8_t>& b, size_t at) {
    if (b.size() < at + 4) return false;
    const int year = b[at] | b[at + 1] << 8;
    return year >= 2022 && year <= 2030 && b[at + 2] >= 1 && b[at + 2] <= 12 && b[at + 3] >= 1 && b[at + 3] <= 31;
}

// Runs the timer when the earliest of the due times comes.
void coreArm(QTimer& timer, const std::vector<PodBLECore::Clock::time_point>& due) {
    // Each list grows by the current time plus one fixed delay, so its front is the earliest
    // entry.
    if (due.empty()) {
        timer.stop();
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due.front() - PodBLECore::Clock::now());
    // A due time already past becomes a wait of 0, which fires on the next turn of the event loop.
    timer.start(std::max<int64_t>(0, wait.count()));
}

// A keep-awake that only remembers what was asked.
class CoreRememberedKeepAwake : public KeepAwake {
public:
    void setAwake(bool awake) override { awake_ = awake; }
    bool awake() const override { return awake_; }

private:
    bool awake_ = false;
};

constexpr uint64_t kCoreLargestAddress = 0xFFFFFFFFFFFFull;

} // namespace

// Reads six colon-separated hex groups, first group highest: "00:00:00:00:01:0A" gives 0x10A. A
// group may have one digit or two; anything else yields nullopt.
std::optional<uint64_t> deviceIdAddress(const std::string& id) {
    uint64_t address = 0;
    int groups = 0;
    size_t i = 0;
    // The <= lets an empty id or a trailing colon reach the length check as an empty group, which
    // rejects it.
    while (i <= id.size()) {
        size_t end = id.find(':', i);
        if (end == std::string::npos) end = id.size();
        const size_t length = end - i;
        if (length == 0 || length > 2) return std::nullopt;
        unsigned value = 0;
        for (size_t k = i; k < end; ++k) {
            const char c = id[k];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + unsigned(digit);
        }
        address = address << 8 | value;
        ++groups;
        i = end + 1;
    }
    if (groups != 6) return std::nullopt;
    return address;
}

// A null keepAwake is replaced by one that only remembers, so the other methods call keepAwake_
// without a check.
PodBLECore::PodBLECore(PodRadio& radio, std::unique_ptr<KeepAwake> keepAwake)
    : radio_(radio), keepAwake_(keepAwake ? std::move(keepAwake) : std::make_unique<CoreRememberedKeepAwake>()),
      now_([] { return Clock::now(); }) {
    delivery_.setSingleShot(true);
    QObject::connect(&delivery_, &QTimer::timeout, [this] { serveDeliveries(); });
    watchdog_.setInterval(int(kWatchdogTick.count()));
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { watchdogTick(); });
    silence_.setSingleShot(true);
    QObject::connect(&silence_, &QTimer::timeout, [this] {
        // While downloading_ is set, the watchdog decides what happens to a stalled message, so
        // this timer leaves it alone.
        if (received_ > 0 && received_ < expected_ && !downloading_) {
            log("PodBLECore: a message of " + std::to_string(expected_) + " frames stopped after " + std::to_string(received_) +
                "; dropped");
            resetReassembly();
        }
    });
    skipNotice_.setSingleShot(true);
    QObject::connect(&skipNotice_, &QTimer::timeout, [this] { serveSkipNotices(); });
    scanTimeout_.setSingleShot(true);
    QObject::connect(&scanTimeout_, &QTimer::timeout, [this] { radio_.stopScan(); });
    settle_.setSingleShot(true);
    QObject::connect(&settle_, &QTimer::timeout, [this] { writeCommand({0x08}); });
    PodRadio::Callbacks rc;
    rc.advertisement = [this](const PodRadio::Advertisement& a) {
        if (a.address == 0 || a.address > kCoreLargestAddress) {
            log("PodBLECore: skipped an advertisement of \"" + a.name + "\" without a 48-bit device address");
            return;
        }
        std::string upper = a.name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        // Only names that begin with "pod", in any letter case, are passed on.
        if (upper.rfind("POD", 0) == 0 && callbacks_.scan) callbacks_.scan(a);
    };
    rc.connectFinished = [this](PodRadio::ConnectResult r) { connectFinished(r); };
    rc.linkLost = [this] { disconnect(); };
    rc.notification = [this](const std::vector<uint8_t>& v) { processDownloadData(v); };
    radio_.setCallbacks(std::move(rc));
}

PodBLECore::~PodBLECore() {
    callbacks_ = {}; // nothing is reported from here on, the last "Disconnected" included
    watchdog_.stop();
    disconnect();
    keepAwake_->setAwake(false);
    // Takes back the lambdas that hold this, so the radio cannot call into a destroyed object.
    radio_.setCallbacks({});
}

void PodBLECore::status(const char* text) {
    if (callbacks_.status) callbacks_.status(text);
}

void PodBLECore::log(const std::string& line) {
    if (callbacks_.log) callbacks_.log(line);
}

void PodBLECore::sendPayload(const std::vector<uint8_t>& bytes) {
    if (callbacks_.payload) callbacks_.payload(bytes);
}

void PodBLECore::startScan() {
    stopScan();
    switch (radio_.state()) {
    case PodRadio::State::unavailable: status("Bluetooth Unavailable"); return;
    case PodRadio::State::off: status("Bluetooth Off"); return;
    case PodRadio::State::on: break;
    }
    if (!radio_.startScan()) {
        status("Scan Failed");
        return;
    }
    scanTimeout_.start(int(scanTimeoutLength_.count())); // a new scan's time-out replaces the old one
    status("Scanning...");
}

void PodBLECore::stopScan() {
    scanTimeout_.stop();
    radio_.stopScan();
}

// The scan stops and "Connecting..." is reported even when the id turns out to be malformed; no
// connection is tried then.
void PodBLECore::connectToDevice(const std::string& id) {
    stopScan();
    status("Connecting...");
    const auto address = deviceIdAddress(id);
    if (!address) {
        log("PodBLECore: \"" + id + "\" is not a device id of a scan result");
        status("Device Not Found");
        return;
    }
    connect(*address);
}

void PodBLECore::connect(uint64_t address) {
    stopScan();
    // A settle delay left from an earlier connection must not write its command into the new one.
    settle_.stop();
    // Held from the attempt on; connectFinished lets go if the attempt fails, disconnect when the
    // link ends.
    keepAwake_->setAwake(true);
    radio_.connect(address);
}

void PodBLECore::connectFinished(PodRadio::ConnectResult result) {
    switch (result) {
    case PodRadio::ConnectResult::connected:
        status("Connected");
        settle_.start(int(kSettleDelay.count()));
        return;
    case PodRadio::ConnectResult::deviceNotFound: status("Device Not Found"); break;
    case PodRadio::ConnectResult::serviceNotFound: status("Service Not Found"); break;
    case PodRadio::ConnectResult::discoveryError: status("Service Discovery Error"); break;
    case PodRadio::ConnectResult::failed: status("Connection Error"); break;
    }
    keepAwake_->setAwake(false); // no pod is connected on any of these paths
}

void PodBLECore::disconnect() {
    // A linkLost from radio_.disconnect(), or a status callback that calls disconnect again,
    // returns here, so the teardown runs once and reports once.
    if (std::exchange(disconnecting_, true)) return;
    watchdog_.stop();
    settle_.stop();
    keepAwake_->setAwake(false);
    downloading_ = false;
    radio_.disconnect();
    resetReassembly();
    // The next link may use another frame size, so it is learned again from the first frame that
    // arrives.
    frameLength_ = 0;
    windowProbed_ = false;
    status("Disconnected");
    disconnecting_ = false;
}

void PodBLECore::writeCommand(const std::vector<uint8_t>& command) {
    std::vector<uint8_t> value;
    value.reserve(command.size() + 1);
    value.push_back(kCommandLead);
    value.insert(value.end(), command.begin(), command.end());
    if (radio_.write(value) == PodRadio::WriteResult::failed) status("Write Error");
}

void PodBLECore::resetReassembly() {
    // clear() alone keeps the capacity, which can be large after a big announcement.
    buffer_.clear();
    buffer_.shrink_to_fit();
    received_ = 0;
    expected_ = 0;
    silence_.stop();
}

// Room for the announced payload plus 2048 spare bytes, up to kMaxReservation. 100 frames of 244
// bytes ask for 239 * 100 + 2048 = 25948. The 64-bit product cannot overflow.
size_t PodBLECore::reservationFor(int32_t frameLength, int32_t frames) {
    const uint64_t perFrame = uint64_t(std::max<int32_t>(frameLength, 64) - 5);
    return size_t(std::min<uint64_t>(perFrame * uint64_t(std::max(frames, 0)) + 2048, kMaxReservation));
}

// Reads the fields as local time, so the result follows the process's time zone. A time mktime
// cannot represent comes back as -1000.
int64_t PodBLECore::localRecordMillis(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1; // the C library decides whether daylight saving is in effect
    const std::time_t t = std::mktime(&tm);
    return t == std::time_t(-1) ? -1000 : int64_t(t) * 1000;
}

void PodBLECore::processDownloadData(const std::vector<uint8_t>& frame) {
    if (frame.size() < kShortestFrame) return;
    lastNotification_ = now_();
    // The first frame sets the size used for later estimates; a shorter last frame does not change
    // it.
    if (frameLength_ == 0) frameLength_ = int32_t(frame.size());
    // With a message open, the frame's header is dropped and the rest appended in order of
    // arrival. Otherwise the frame must open a message: type in byte 0, frame count in bytes 5 to
    // 8.
    if (received_ != 0) {
        if (frame.size() > kShortestFrame) buffer_.insert(buffer_.end(), frame.begin() + kShortestFrame, frame.end());
        ++received_;
    } else {
        if (frame.size() < kShortestFirstFrame) return;
        messageType_ = frame[0];
        const uint32_t count = coreLe32(frame, 5);
        if (count == 0 || count > kMaxFrameCount) {
            // received_ is still 0 here, so the next frame is again read as a first frame, and the
            // watchdog has nothing to finish.
            expected_ = 0;
            return;
        }
        // What the announcement would carry at this link's frame size; a pod file is never larger.
        const uint64_t announced = uint64_t(count) * uint64_t(std::max<int32_t>(frameLength_, int32_t(frame.size())) - 5);
        if (announced > kMaxMessageBytes) {
            log("PodBLECore: refused a message announcing " + std::to_string(count) + " frames (" + std::to_string(announced) +
                " bytes, more than a pod file can hold)");
            expected_ = 0;
            return;
        }
        expected_ = int32_t(count);
        buffer_.clear();
        buffer_.reserve(reservationFor(frameLength_, expected_));
        // The type byte leads the payload, so the first record starts at index 1, which the
        // offsets in windowSaysSkip rely on.
        buffer_.push_back(messageType_);
        if (frame.size() > kShortestFirstFrame) buffer_.insert(buffer_.end(), frame.begin() + kShortestFirstFrame, frame.end());
        received_ = 1;
    }
    // 129 bytes are the type byte and two records of 64, the largest size windowSaysSkip
    // considers. The window is tested once per download.
    if (windowActive_ && messageType_ == 3 && !windowProbed_ && buffer_.size() >= 129) {
        const bool skip = windowSaysSkip();
        if (skip) cancelDownload();
        // Must follow cancelDownload, which clears the flag; frames still arriving after the
        // cancel are then not probed again.
        windowProbed_ = true;
        if (skip) return;
    }
    if (expected_ >= 1 && received_ >= expected_) {
        silence_.stop();
        scheduleDelivery();
    } else if (received_ > 0 && !downloading_) {
        silence_.start(int(silenceReset_.count()));
    }
}

void PodBLECore::scheduleDelivery() {
    deliveriesDue_.push_back(Clock::now() + kDeliveryDelay);
    // A running timer is already set for an earlier entry; serveDeliveries arms it for the later
    // ones.
    if (!delivery_.isActive()) coreArm(delivery_, deliveriesDue_);
}

void PodBLECore::serveDeliveries() {
    const auto now = Clock::now();
    while (!deliveriesDue_.empty() && deliveriesDue_.front() <= now) {
        // Removed before deliver, whose payload callback may run code that changes this list.
        deliveriesDue_.erase(deliveriesDue_.begin());
        deliver();
    }
    coreArm(delivery_, deliveriesDue_);
}

void PodBLECore::deliver() {
    watchdog_.stop();
    downloading_ = false;
    // All transfer state is cleared before the callback runs, so the callback can start the next
    // download without this method undoing it.
    std::vector<uint8_t> out = std::move(buffer_);
    buffer_ = {};
    received_ = 0;
    expected_ = 0;
    silence_.stop();
    sendPayload(out);
}

void PodBLECore::downloadFile(const std::string& name, int64_t filterStart, int64_t filterEnd, int32_t, int32_t) {
    watchdog_.stop();
    resetReassembly();
    frameLength_ = 0;
    windowProbed_ = false;
    filterStart_ = filterStart;
    filterEnd_ = filterEnd;
    // A bound of 0 or less is open; with both open no file is skipped.
    windowActive_ = filterStart > 0 || filterEnd > 0;
    // Cuts the name at the first parenthesis and then drops trailing spaces: "Run 12 (3)" becomes
    // "Run 12".
    std::string field = name.substr(0, name.find('('));
    while (!field.empty() && field.back() == ' ') field.pop_back();
    std::vector<uint8_t> command = {0x06, 0x20};
    // The name field is always 32 bytes, cut or filled with zeros: "Run 12" is followed by 26 of
    // them.
    for (size_t i = 0; i < 32; ++i) command.push_back(i < field.size() ? uint8_t(field[i]) : 0);
    writeCommand(command);
    // Silence counts from the request, not from the last frame of an earlier transfer.
    lastNotification_ = now_();
    downloading_ = true;
    watchdog_.start();
}

void PodBLECore::watchdogTick() {
    // Until a first frame has announced its count there is nothing to deliver, so silence alone
    // ends nothing.
    if (expected_ <= 0) return;
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - lastNotification_);
    // 99 of 100 frames is 0.99 and qualifies for the nearly complete limit; 98 of 100 is not above
    // 0.98 and waits for kSilenceFinish. Either way the payload holds just what arrived.
    const bool finish = silence > kSilenceFinish ||
                        (silence > kSilenceNearlyComplete && double(received_) / double(expected_) > 0.98);
    if (finish) deliver();
}

// Judges from the first two records whether the whole file lies outside the requested window, so
// that the rest need not be transferred.
bool PodBLECore::windowSaysSkip() const {
    const auto& b = buffer_;
    if (b.size() < 129) return false;
    const int64_t start = localRecordMillis(b[5] | b[6] << 8, b[7], b[8], b[9], b[10], b[11]);
    size_t recordSize = 64;
    // The date sits 4 bytes into a record, so the second record's date reveals the record size: 1
    // + 47 + 4 = 52, and 1 + 61 + 4 = 66. With neither found, 64 stands.
    if (b.size() >= 56 && corePlausibleDate(b, 52)) recordSize = 47;
    else if (b.size() >= 70 && corePlausibleDate(b, 66)) recordSize = 61;
    const uint32_t diff = coreLe32(b, recordSize + 1) - coreLe32(b, 1);
    int64_t interval = 100;
    // Rounds the difference to the nearest step of 100 from 100 to 1000. 230 gives 200; a tie such
    // as 250 keeps the lower 200; 5000 gives 1000.
    for (int64_t candidate = 100; candidate <= 1000; candidate += 100) {
        const auto distance = [&](int64_t c) { return std::llabs(int64_t(diff) - c); };
        if (distance(candidate) < distance(interval)) interval = candidate;
    }
    const int64_t framePayload = std::max<int64_t>(frameLength_ - 5, 59);
    if (filterEnd_ > 0 && start > filterEnd_) return true;
    if (filterStart_ > 0) {
        // Whole records times their interval: 1000 frames of 239 payload bytes hold 3734 records
        // of 64, which at 100 ms end 373400 ms after start.
        const int64_t estimatedEnd = (framePayload * expected_) / int64_t(recordSize) * interval + start;
        if (estimatedEnd < filterStart_) return true;
    }
    return false;
}

void PodBLECore::cancelDownload() {
    watchdog_.stop();
    downloading_ = false;
    // Stops the transfer with the same command the settle timer writes after connecting.
    writeCommand({0x08});
    resetReassembly();
    frameLength_ = 0;
    windowProbed_ = false;
    // The notice goes out later from the timer, so the payload callback does not run inside
    // processDownloadData.
    skipNoticesDue_.push_back(Clock::now() + kSkipNoticeDelay);
    if (!skipNotice_.isActive()) coreArm(skipNotice_, skipNoticesDue_);
}

void PodBLECore::serveSkipNotices() {
    const auto now = Clock::now();
    while (!skipNoticesDue_.empty() && skipNoticesDue_.front() <= now) {
        skipNoticesDue_.erase(skipNoticesDue_.begin());
        // Each cancelled download gets its own one-byte payload, even when several fall due
        // together.
        sendPayload({kSkipNotice});
    }
    coreArm(skipNotice_, skipNoticesDue_);
}

} // namespace kv::pod
