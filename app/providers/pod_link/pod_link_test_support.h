#pragma once
// Test fixture: the pod holder's world as the program runs it, the channel client, the plug-in
// and a simulated pod holding one log of this morning (GPS points more than a year old are
// dropped), with in-memory preferences and a file store in a temporary folder.

#include "app/providers/pod_link/pod_notifier.h"
#include "app/providers/preferences_provider.h"
#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/storage/preferences_store.h"
#include "plugin/core/pod_connector_plugin.h"
#include "plugin/testing/simulated_pod.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

class SimulatedPodTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto radio = std::make_unique<pod::SimulatedPod>(podOptions());
        pod = radio.get();
        const DateTime now = DateTime::nowFromSystem();
        log = writeBinaryLog(makeTrack(1200, DateTime::utc(now.year(), now.month(), now.day(), 6)), 64);
        pod->addFile("LOG_0001.BIN", std::vector<uint8_t>(log.begin(), log.end()));
        registrar.addPlugin(std::make_unique<PodConnectorPlugin>(&registrar, std::move(radio)));
        PodConnectorPlatform::useMessenger(&bus.application());
        prefs = std::make_shared<InMemoryPreferencesStore>();
        container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                             [p = prefs](Ref&) -> std::shared_ptr<PreferencesStore> { return p; },
                                                             Lifetime::keepAlive));
        useFileStore(std::make_shared<LocalPodFileStore>(dir.path()));
    }
    void TearDown() override { PodConnectorPlatform::useMessenger(nullptr); }
    virtual pod::SimulatedPod::Options podOptions() const { return {}; }
    void useFileStore(std::shared_ptr<PodFileStore> store) {
        container.overrideWith(podFileStoreProvider, Provider<std::shared_ptr<PodFileStore>>(
                                                         [store](Ref&) -> std::shared_ptr<PodFileStore> { return store; },
                                                         Lifetime::keepAlive));
    }
    // Short waits of the link, so a test does not sit through the real ones.
    static PodNotifier::Timings quickTimings() {
        PodNotifier::Timings t;
        t.scan = Duration::fromMilliseconds(400);
        t.connectWait = Duration::fromMilliseconds(1500);
        t.settingsDelay = Duration::fromMilliseconds(100);
        t.settingsTimeout = Duration::fromMilliseconds(400);
        return t;
    }

    QTemporaryDir dir;
    MessageBus bus;
    PluginRegistrar registrar{&bus.platform(), &bus.taskRunner()};
    pod::SimulatedPod* pod = nullptr;
    QByteArray log;
    std::shared_ptr<InMemoryPreferencesStore> prefs;
    ProviderContainer container;
};

} // namespace kv::test
