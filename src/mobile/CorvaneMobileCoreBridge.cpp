/*
 * Builds both engines from one set of tool options and joins their device lists; shared() makes a
 * single instance on its first call.
 */
#include "mobile/CorvaneMobileCoreBridge.hpp"

namespace corvane {

CorvaneMobileCoreBridge::CorvaneMobileCoreBridge(MobileToolOptions options) : android_(options), iOS_(options) {}

CorvaneMobileCoreBridge& CorvaneMobileCoreBridge::shared() {
    static CorvaneMobileCoreBridge bridge;
    return bridge;
}

std::vector<UnifiedMobileDevice> CorvaneMobileCoreBridge::discoverAllUnifiedMobileDevices() const {
    auto devices = iOS_.discoverConnectedDevices();
    try {
        // Only the Android discovery is guarded, so an exception from the iOS call above still
        // reaches the caller.
        auto android = android_.discoverDevices();
        devices.insert(devices.end(), std::make_move_iterator(android.begin()), std::make_move_iterator(android.end()));
    } catch (const std::exception&) {
        // The Apple devices are still worth listing.
    }
    return devices;
}

}  // namespace corvane
