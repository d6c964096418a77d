// A stand-in application library for the window tests: records its launch and draws a label.
#include "platform/host/app_entry.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace {
kv::AppLaunch lastLaunch;
}

extern "C" __attribute__((visibility("default"))) int korvane_app_main(const kv::AppLaunch* launch) {
    lastLaunch = *launch;
    launch->view->layout()->addWidget(new QLabel(QStringLiteral("stub application")));
    return 0;
}

extern "C" __attribute__((visibility("default"))) const kv::AppLaunch* kv_stub_last_launch() { return &lastLaunch; }
