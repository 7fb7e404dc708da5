#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/views/WirelessADBPairSheet.hpp"
#include "core/android/AndroidDevice.hpp"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace corvane {

class AndroidDeviceListView;
class LinkStudioViewModel;

// What the devices tab remembers on its own; it starts over whenever the tab is shown.
class DevicesMirrorUIState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool showWirelessSheet() const { return showWirelessSheet_; }
    void setShowWirelessSheet(bool show);
    bool showLogcat() const { return showLogcat_; }
    void setShowLogcat(bool show);
    bool isAPKDropTargeted() const { return isAPKDropTargeted_; }
    void setIsAPKDropTargeted(bool targeted);
    const QString& pullRemotePath() const { return pullRemotePath_; }
    void setPullRemotePath(const QString& path);

signals:
    void showWirelessSheetChanged();
    void showLogcatChanged();
    void isAPKDropTargetedChanged();
    void pullRemotePathChanged();

private:
    bool showWirelessSheet_ = false;
    bool showLogcat_ = false;
    bool isAPKDropTargeted_ = false;
    QString pullRemotePath_;
};

// The devices tab: tool status, the device list, mirroring, APK install, keys,
// quick actions and the log stream of the selected device.
class DevicesMirrorTabView : public QWidget {
    Q_OBJECT

public:
    DevicesMirrorTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent = nullptr);
    ~DevicesMirrorTabView() override;

    DevicesMirrorUIState& ui() { return ui_; }
    AndroidDeviceListView* deviceList() const { return deviceList_; }
    // The open pairing sheet, if any.
    WirelessADBPairSheet* pairSheet() const { return sheet_; }
    // The flip of the logcat panel behind "Live Logcat" / "Hide Logcat".
    void toggleLogcatPanel();
    QString logcatPanelTitle() const;
    // The card of the running transfer (bar, file name, Cancel), if one runs.
    QWidget* transferCard() const { return transferCard_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString text(std::string_view en, std::string_view tr) const;
    // The device cards stand side by side where the page is wide enough, else one below
    // the other: the tab never scrolls sideways, down to the window's narrowest.
    void fitControlsToWidth();
    // Rebuilds happen once per turn of the event loop however many changes arrive.
    void scheduleRebuild(bool devices, bool controls);
    void rebuild();
    void rebuildStatusCard();
    void buildDeviceListCard();
    void updateDeviceList();
    void rebuildControls();
    void updateLogcatCard();
    void appendNewLogLines();
    void retitleLogcatCard();
    void presentPairSheet();
    // Shows, updates or removes the running transfer's card.
    void updateTransferCard();
    QWidget* makeMirrorCard(const std::optional<AndroidDevice>& device);
    QWidget* makeAPKCard(const AndroidDevice& device);
    QWidget* makeKeysCard(const AndroidDevice& device);
    QWidget* makeQuickActionsCard(const AndroidDevice& device);
    QWidget* makeLogcatCard();

    LinkStudioViewModel& viewModel_;
    QColor accent_;
    DevicesMirrorUIState ui_;

    QVBoxLayout* statusSlot_;
    QVBoxLayout* transferSlot_;
    QVBoxLayout* listSlot_;
    QVBoxLayout* controlsSlot_;
    QVBoxLayout* logcatSlot_;
    QPointer<QWidget> statusCard_;
    QPointer<QWidget> listCard_;
    QPointer<QWidget> controls_;
    // The row of the APK/keys column and the quick actions, in the current controls.
    QBoxLayout* controlsPair_ = nullptr;
    QPointer<QWidget> controlsPairLeft_;
    QPointer<QWidget> controlsPairRight_;
    QWidget* page_ = nullptr;
    QPointer<QWidget> logcatCard_;
    QPointer<QWidget> transferCard_;
    QPointer<QPlainTextEdit> logView_;
    QPointer<QLabel> logTitle_;
    QPointer<QPushButton> logToggle_;
    QPointer<WirelessADBPairSheet> sheet_;
    AndroidDeviceListView* deviceList_ = nullptr;
    QLabel* deviceCount_ = nullptr;
    QWidget* emptyPanel_ = nullptr;
    QLabel* emptyMessage_ = nullptr;
    // The log lines the view shows, mirrored from the view model.
    std::vector<std::string> shownLogLines_;
    std::string logcatSerial_;
    // What the controls column was built from.
    struct ControlsFacts {
        std::optional<AndroidDevice> device;
        bool live = false;
        QuorLanguage language = QuorLanguage::en;
        bool operator==(const ControlsFacts&) const = default;
    };
    ControlsFacts shownControls_;
    bool devicesDirty_ = false;
    bool controlsDirty_ = false;
    bool rebuildPending_ = false;
};

}  // namespace corvane
