#pragma once

#include <vector>

#include "mobile/AndroidDeviceEngine.hpp"
#include "mobile/iOSDeviceEngine.hpp"

namespace corvane {

// The mobile core's one entry point: an Android and an iOS engine sharing the
// same tool options, the joint device list and the tool report.
class CorvaneMobileCoreBridge {
public:
    explicit CorvaneMobileCoreBridge(MobileToolOptions options = {});

    // One bridge with the default options for the whole process.
    static CorvaneMobileCoreBridge& shared();

    const AndroidDeviceEngine& androidEngine() const { return android_; }
    const iOSDeviceEngine& iOSEngine() const { return iOS_; }

    MobileToolchainStatus probeUnifiedToolchain() const { return iOS_.probeToolchain(); }
    // Apple devices first, then Android ones; an Android failure counts as no Android devices.
    std::vector<UnifiedMobileDevice> discoverAllUnifiedMobileDevices() const;

private:
    AndroidDeviceEngine android_;
    iOSDeviceEngine iOS_;
};

}  // namespace corvane
