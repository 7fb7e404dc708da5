#pragma once

// Every record, enumeration and the error of the mobile core in one include.

#include "mobile/MobileAppPackage.hpp"
#include "mobile/MobileBackupSnapshot.hpp"
#include "mobile/MobileCallRecord.hpp"
#include "mobile/MobileConnectionKind.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileFileEntry.hpp"
#include "mobile/MobileMessageItem.hpp"
#include "mobile/MobileMessageSource.hpp"
#include "mobile/MobileMessageThread.hpp"
#include "mobile/MobilePlatform.hpp"
#include "mobile/MobileToolchainStatus.hpp"
#include "mobile/UnifiedMobileDevice.hpp"
