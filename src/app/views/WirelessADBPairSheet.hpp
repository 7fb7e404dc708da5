#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>
#include <string_view>

class QLineEdit;
class QPushButton;

namespace corvane {

class LinkStudioViewModel;

// The sheet's fields; empty each time the sheet opens.
struct WirelessADBPairUIState {
    QString pairAddress;
    QString pairingCode;
    QString connectAddress;
};

// The modal sheet for pairing a phone over wireless debugging (`adb pair`) or
// connecting to one directly (`adb connect`). Closing it in any way calls `onDismiss`.
class WirelessADBPairSheet : public QDialog {
    Q_OBJECT

public:
    WirelessADBPairSheet(LinkStudioViewModel& viewModel, std::function<void()> onDismiss, const QColor& accent,
                         QWidget* parent = nullptr);

    const WirelessADBPairUIState& ui() const { return ui_; }
    QLineEdit* pairAddressField() const { return pairAddress_; }
    QLineEdit* pairingCodeField() const { return pairingCode_; }
    QLineEdit* connectAddressField() const { return connectAddress_; }
    QPushButton* pairButton() const { return pairButton_; }
    QPushButton* connectButton() const { return connectButton_; }

    void done(int result) override;

private:
    QString text(std::string_view en, std::string_view tr) const;
    void updateButtons();
    void dismiss();

    LinkStudioViewModel& viewModel_;
    std::function<void()> onDismiss_;
    WirelessADBPairUIState ui_;
    QLineEdit* pairAddress_;
    QLineEdit* pairingCode_;
    QLineEdit* connectAddress_;
    QPushButton* pairButton_;
    QPushButton* connectButton_;
    bool dismissed_ = false;
};

}  // namespace corvane
