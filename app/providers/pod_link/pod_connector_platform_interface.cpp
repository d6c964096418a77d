/*
 * Builds the process-wide connector at first use, caches it in _instance and hands the same shared
 * object to later callers.
 */
#include "app/providers/pod_link/pod_connector_platform_interface.h"

#include "app/providers/pod_link/pod_connector_method_channel.h"

#include <stdexcept>

namespace kv {

std::shared_ptr<PodConnectorPlatform> PodConnectorPlatform::_instance;
BinaryMessenger* PodConnectorPlatform::_messenger = nullptr;

std::shared_ptr<PodConnectorPlatform> PodConnectorPlatform::instance() {
    if (!_instance) {
        if (!_messenger) throw std::logic_error("PodConnectorPlatform: no messenger to the pod plug-in");
        _instance = std::make_shared<MethodChannelPodConnector>(_messenger);
    }
    return _instance;
}

void PodConnectorPlatform::useMessenger(BinaryMessenger* messenger) {
    // Dropping the cached connector makes the next instance() build over the new messenger;
    // passing the same pointer keeps it.
    if (_messenger != messenger) _instance.reset();
    _messenger = messenger;
}

} // namespace kv
