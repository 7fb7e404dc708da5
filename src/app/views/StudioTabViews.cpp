#include "app/views/StudioTabViews.hpp"

#include "app/LinkStudioViewModel.hpp"
#include "app/views/CompanionQRTabView.hpp"
#include "app/views/DevicesMirrorTabView.hpp"
#include "app/views/LinkSettingsTabView.hpp"
#include "app/views/LinkStudioMainMenu.hpp"
#include "app/views/NotificationsClipboardTabView.hpp"
#include "app/views/WirelessDisplayTabView.hpp"

namespace corvane {

QWidget* makeStudioTabView(LinkStudioTab tab, LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent) {
    switch (tab) {
        case LinkStudioTab::devices: return new DevicesMirrorTabView(viewModel, accent, parent);
        case LinkStudioTab::companion: return new CompanionQRTabView(viewModel, accent, parent);
        case LinkStudioTab::notifications: return new NotificationsClipboardTabView(viewModel, accent, parent);
        case LinkStudioTab::display: return new WirelessDisplayTabView(viewModel, accent, parent);
        case LinkStudioTab::settings: break;
    }
    return new LinkSettingsTabView(viewModel, defaultReleaseRecords(), accent, parent);
}

}  // namespace corvane
