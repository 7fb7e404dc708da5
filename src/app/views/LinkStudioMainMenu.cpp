/*
 * Builds the studio's main menu as a declarative description, which a QuorAppMenuController turns
 * into a menu bar, and supplies the fallback release record that the settings tab shows. Labels
 * are stored as callables that read the view model's language each time they are asked for, so a
 * language switch needs no rebuild of the description. Every action captures a raw pointer to the
 * view model, so the model must outlive the controller. installStudioMainMenu builds the
 * description, parents the controller to the window and installs it, all in one step.
 */
#include "app/views/LinkStudioMainMenu.hpp"

#include <QMainWindow>

#include <string>
#include <utility>

#include "app/LinkStudioTab.hpp"
#include "app/LinkStudioViewModel.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane {

// Returns exactly one record, a major bump from build 0 to build 100, and builds a fresh vector on
// each call.
std::vector<QuorReleaseLogRecord> defaultReleaseRecords() {
    QuorReleaseLogRecord record;
    record.timestamp = "2026-11-22T14:00:00Z";
    record.app = "Corvane";
    record.fromVersion = "0.0.0";
    record.toVersion = "1.0.0";
    record.fromBuild = 0;
    record.toBuild = 100;
    record.bumpKind = "major";
    record.section = "Added";
    record.summary = "Initial production release of Corvane for Linux (Rovu Vuzez Glass).";
    record.details = {
        "Native Android adb & 60fps scrcpy control engine with USB/Wi-Fi telemetry, Wireless ADB pairing, 5 mirror "
        "presets, drag-drop APK install, screenshot capture, hardware keys, file push/pull, and live Logcat.",
        "Zero-install iOS & Android LAN Companion Server (Asio listener + DNS-SD _corvane._tcp via Avahi) with 6-digit "
        "PIN / QR session token, SSE sync, bidirectional clipboard, notification mirroring with automatic OTP "
        "extraction, SHA-256 file bridge, and Phone-as-Remote control.",
        "X11 Wireless Second Display MJPEG streamer (/stream/display.mjpg + /display viewer) with configurable "
        "15/30/60 FPS and JPEG quality.",
        "System tray popover, corvane:// URL commands, QuorSuiteCommandBus (.linkConnectDevice), and "
        "QuorLiveActivityTile publishing.",
    };
    return {record};
}

QuorAppMenuController::Description studioMainMenuDescription(LinkStudioViewModel& viewModel,
                                                             std::function<void()> openStudio,
                                                             std::function<void()> openSettings) {
    // The address is taken once so every lambda below copies a pointer, not a reference; the view
    // model must stay alive as long as the menu does.
    LinkStudioViewModel* model = &viewModel;
    // Turns an English/Turkish pair into a label provider: the strings move into the inner
    // closure, and the language is picked when the label is read, not when the menu is built.
    const auto title = [model](std::string en, std::string tr) {
        return [model, en = std::move(en), tr = std::move(tr)] { return quorText(en, tr, model->language()); };
    };
    const QuorKeyModifiers commandOption = QuorKeyModifier::command | QuorKeyModifier::option;

    QuorAppMenuController::Description description;
    description.appName = "Corvane";
    description.language = [model] { return model->language(); };
    // The settings tab is selected first, so the window raised by openSettings already shows it;
    // an empty openSettings still switches the tab.
    description.onOpenSettings = [model, openSettings = std::move(openSettings)] {
        model->setSelectedTab(LinkStudioTab::settings);
        if (openSettings) openSettings();
    };
    description.closeWindowKeyEquivalent = "w";
    description.closeWindowModifiers = QuorKeyModifier::command;
    description.customMenus.push_back(
        {title("Corvane", "Corvane"),
         {
             QuorMenuElement::item(title("Open Corvane Studio", "Corvane Stüdyoyu Aç"), "O", commandOption,
                                   [openStudio = std::move(openStudio)] {
                                       // An empty openStudio makes this item do nothing.
                                       if (openStudio) openStudio();
                                   }),
             QuorMenuElement::item(title("Refresh Android Devices", "Android Cihazları Yenile"), "R",
                                   QuorKeyModifier::command, [model] { model->refreshAndroidDevices(false); }),
             QuorMenuElement::divider(),
             QuorMenuElement::item(title("Push PC Clipboard to Phone", "PC Panosunu Telefona Gönder"), "C", commandOption,
                                   [model] { model->pushMacClipboardToPhone(); }),
             QuorMenuElement::item(
                 [model] {
                     // The label follows the streaming state at the moment the menu reads it, so
                     // it always names what the action below will do.
                     return model->isDisplayStreaming()
                                ? quorText("Stop Wireless Second Display", "Kablosuz İkinci Ekranı Durdur", model->language())
                                : quorText("Start Wireless Second Display", "Kablosuz İkinci Ekranı Başlat", model->language());
                 },
                 "D", commandOption,
                 [model] {
                     // One shortcut toggles: the same keystroke stops a running stream and starts
                     // a stopped one.
                     if (model->isDisplayStreaming())
                         model->stopWirelessDisplay();
                     else
                         model->startWirelessDisplay();
                 }),
             QuorMenuElement::divider(),
             QuorMenuElement::languageSubmenu([model] { return model->language(); },
                                              [model](QuorLanguage language) { model->setLanguage(language); }),
         }});
    return description;
}

QuorAppMenuController* installStudioMainMenu(QMainWindow& window, LinkStudioViewModel& viewModel,
                                             std::function<void()> openStudio, std::function<void()> openSettings) {
    // The window becomes the controller's Qt parent and deletes it; the returned pointer is only a
    // handle for the caller.
    auto* controller = new QuorAppMenuController(
        studioMainMenuDescription(viewModel, std::move(openStudio), std::move(openSettings)), &window);
    controller->install(window);
    return controller;
}

}  // namespace corvane
