/*
 * Holds the one installed pod link and hands it to the screens, directly or through a provider; it
 * is null until install runs.
 */
#include "app/providers/pods/ble_pod_provider.h"

namespace kv {
namespace ble {

namespace {
std::shared_ptr<PodLink>& blePodInstalled() {
    static std::shared_ptr<PodLink> link;
    return link;
}
} // namespace

std::shared_ptr<PodLink> PodLink::current() { return blePodInstalled(); }
void PodLink::install(std::shared_ptr<PodLink> link) { blePodInstalled() = std::move(link); }

} // namespace ble

const Provider<std::shared_ptr<ble::PodLink>> blePodProvider([](Ref&) { return ble::PodLink::current(); });

} // namespace kv
