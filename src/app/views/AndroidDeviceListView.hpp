#pragma once

#include <QColor>
#include <QListView>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/android/AndroidDevice.hpp"

class QMimeData;

namespace corvane {

class AndroidDeviceRowModel;

// The local files among the URLs of a drag.
std::vector<std::filesystem::path> droppedLocalFiles(const QMimeData* data);

// The device as the screen shows it: the time of the poll that read it left out.
AndroidDevice shownDeviceFacts(AndroidDevice device);

// The device rows of the devices tab, drawn by a delegate so that many devices cost
// little to show: transport symbol, name, LIVE and transport badges, telemetry chips.
// A click, Space or Enter selects a row; files dropped on a row go to its device.
class AndroidDeviceListView : public QListView {
    Q_OBJECT

public:
    enum Role { serialRole = Qt::UserRole + 1, chipsRole, stateChipRole, badgesRole };

    AndroidDeviceListView(const QColor& accent, QWidget* parent = nullptr);
    ~AndroidDeviceListView() override;

    // Redraws the rows only when something shown changed (poll times are not shown).
    void setDevices(const std::vector<AndroidDevice>& devices, const std::set<std::string>& liveSerials,
                    QuorLanguage language);
    void setSelectedSerial(const std::optional<std::string>& serial);
    const std::optional<std::string>& selectedSerial() const { return selectedSerial_; }
    QModelIndex indexOfSerial(const std::string& serial) const;
    // The row a drag of files hovers over, or -1.
    int dropTargetRow() const { return dropRow_; }
    const QColor& accent() const { return accent_; }

    std::function<void(const AndroidDevice&)> onSelect;
    std::function<void(const AndroidDevice&, const std::vector<std::filesystem::path>&)> onDropFiles;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void select(const QModelIndex& index);
    void setDropRow(int row);
    // Rows grow with the list up to a limit; beyond it the list scrolls.
    void fitHeight();

    QColor accent_;
    AndroidDeviceRowModel* model_;
    std::optional<std::string> selectedSerial_;
    int dropRow_ = -1;
};

}  // namespace corvane
