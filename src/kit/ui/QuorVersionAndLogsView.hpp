#pragma once

#include <QColor>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/app/QuorAppVersion.hpp"
#include "kit/app/QuorReleaseLogRecord.hpp"
#include "kit/localization/QuorLanguage.hpp"
#include "kit/logging/QuorAppLogger.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QVBoxLayout;

namespace corvane {

class QuorGlassCard;

// The application's version, its release history from the release log and its
// runtime log with a level filter, copy, folder and clear.
class QuorVersionAndLogsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int entryLimit = 120;   // entries listed
    static constexpr int exportLimit = 250;  // entries copied
    static constexpr int copiedMilliseconds = 1600;

    // Without a logger the runtime log card is left out; without `onClose` the header has no close control.
    QuorVersionAndLogsView(std::string appName, QuorAppVersion version, std::shared_ptr<QuorAppLogger> logger,
                           const QColor& accent, std::function<QuorLanguage()> language,
                           std::vector<QuorReleaseLogRecord> fallbackReleases, std::function<void()> onClose = {},
                           QWidget* parent = nullptr);

    // Where "release-log.jsonl" is looked for (nothing: the application's resources); reloads.
    void setResourcesDirectory(std::optional<std::filesystem::path> directory);

    const std::vector<QuorReleaseLogRecord>& releases() const { return releases_; }

    // How the log folder is opened: the host's desktop services; without one, QDesktopServices.
    using FolderOpener = std::function<void(const std::filesystem::path& folder)>;
    void setFolderOpener(FolderOpener opener) { folderOpener_ = std::move(opener); }
    const std::vector<QuorLogEntry>& entries() const { return entries_; }
    QuorLogLevel selectedMinLevel() const { return selectedMinLevel_; }
    void setSelectedMinLevel(QuorLogLevel level);
    bool isShowingCopied() const { return copiedToast_; }

    // The time column: the eight characters after the "T" of a timestamp, else its first eight.
    static std::string entryTime(std::string_view timestamp);

public slots:
    void retranslate();
    // Releases and entries read again (done as the view appears).
    void reloadAll();
    void reloadEntries();
    void copyEntries();
    void openLogFolder();
    void clearEntries();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString text(std::string_view en, std::string_view tr) const;
    void buildReleaseRows();
    void fillEntries();
    QWidget* makeChip(QLabel*& caption, const QString& value);

    std::string appName_;
    QuorAppVersion version_;
    std::shared_ptr<QuorAppLogger> logger_;
    QColor accent_;
    std::function<QuorLanguage()> language_;
    FolderOpener folderOpener_;
    std::vector<QuorReleaseLogRecord> fallbackReleases_;
    std::optional<std::filesystem::path> resourcesDirectory_;

    QuorLogLevel selectedMinLevel_ = QuorLogLevel::debug;
    std::vector<QuorLogEntry> entries_;
    std::vector<QuorReleaseLogRecord> releases_;
    bool copiedToast_ = false;

    QLabel* title_;
    QPushButton* closeButton_ = nullptr;
    QuorGlassCard* versionCard_;
    QLabel* description_;
    QLabel* versionChipCaption_ = nullptr;
    QLabel* buildChipCaption_ = nullptr;
    QuorGlassCard* releaseCard_;
    QVBoxLayout* releaseRows_;
    QuorGlassCard* logCard_ = nullptr;
    QComboBox* levelFilter_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QTreeWidget* entryList_ = nullptr;
    QLabel* emptyEntries_ = nullptr;
    QTimer* copiedTimer_ = nullptr;
};

}  // namespace corvane
