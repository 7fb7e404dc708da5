#pragma once

#include <QColor>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/views/LinkSettingsUIState.hpp"
#include "core/models/LinkSettings.hpp"
#include "kit/app/QuorReleaseLogRecord.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class LinkStudioViewModel;
class QuorGlassCard;
class QuorLanguagePicker;
class QuorVersionAndLogsView;

// The settings tab: Corvane's preferences (language, server port, switches and
// the received files folder) above the version, release history and runtime log.
class LinkSettingsTabView : public QWidget {
    Q_OBJECT

public:
    // Asks for a folder starting at the given one; nothing when the person cancels.
    using FolderChooser = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    LinkSettingsTabView(LinkStudioViewModel& viewModel, std::vector<QuorReleaseLogRecord> defaultReleaseRecords,
                        const QColor& accent, QWidget* parent = nullptr);

    LinkSettingsUIState& ui() { return ui_; }
    QuorLanguagePicker* languagePicker() const { return languagePicker_; }
    QLineEdit* portField() const { return portField_; }
    QuorVersionAndLogsView* versionView() const { return versionView_; }
    // Replaces the desktop's folder dialog behind "Change Folder".
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }

public slots:
    // "Apply & Restart": the port rule, then a toast either way.
    void applyPort();
    void chooseDownloadDirectory();
    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Switch {
        const char* name;
        std::string_view en;
        std::string_view tr;
        bool LinkSettings::*field;
        QCheckBox* box = nullptr;
    };

    QString text(std::string_view en, std::string_view tr) const;
    void syncFromSettings();
    void syncStartAtLogin();

    LinkStudioViewModel& viewModel_;
    QColor accent_;
    LinkSettingsUIState ui_;
    FolderChooser folderChooser_;
    std::vector<Switch> switches_;
    QuorGlassCard* preferencesCard_;
    QuorLanguagePicker* languagePicker_;
    QLabel* portLabel_;
    QLineEdit* portField_;
    QPushButton* applyButton_;
    QLabel* folderLabel_;
    QLineEdit* folderPath_;
    QPushButton* changeFolderButton_;
    QPushButton* revealFolderButton_;
    QCheckBox* startAtLoginBox_;
    QuorVersionAndLogsView* versionView_;
};

}  // namespace corvane
