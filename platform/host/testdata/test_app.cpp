// A stand-in application library for the engine tests.
#include "platform/host/app_entry.h"
#include "platform/channels/method_channel.h"

#include <QLabel>
#include <QLayout>
#include <QPaintEvent>
#include <QWidget>

namespace {

// Held as a copy, so the address given by kv_test_last_launch() stays good after the host's own
// struct is gone.
kv::AppLaunch lastLaunch;
int paints = 0;
std::string reply;

class CountingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        QLabel::paintEvent(e);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int korvane_app_main(const kv::AppLaunch* launch) {
    lastLaunch = *launch;
    // A non-zero number here ends the start before a widget or message is made, though the launch
    // is already recorded. Unset or non-numeric text reads as 0 and goes on.
    if (qEnvironmentVariableIntValue("KV_TEST_APP_RESULT") != 0) return qEnvironmentVariableIntValue("KV_TEST_APP_RESULT");
    launch->view->layout()->addWidget(new CountingLabel(QStringLiteral("test application")));
    // reply stays empty until the answer arrives, which tells "not answered yet" apart from "no
    // answer".
    kv::MethodChannel(launch->messenger, "test/app").invokeMethod("hello", "from the app", [](kv::MethodReply r) {
        reply = r.kind == kv::MethodReply::Kind::success ? r.result.as<std::string>() : "no answer";
    });
    return 0;
}

extern "C" __attribute__((visibility("default"))) const kv::AppLaunch* kv_test_last_launch() { return &lastLaunch; }
extern "C" __attribute__((visibility("default"))) int kv_test_paint_count() { return paints; }
// Points into reply, so a later answer may invalidate it.
extern "C" __attribute__((visibility("default"))) const char* kv_test_reply() { return reply.c_str(); }
