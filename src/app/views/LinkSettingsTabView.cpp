/*
 * Builds the settings page: a preferences card with the language picker, the server port field,
 * on/off switches bound to LinkSettings members, the received-files folder row and a
 * start-at-login box, followed by the version and logs view. Checkbox clicks write straight
 * through viewModel_.updateSettings, while the port is written only when applyPort accepts the
 * typed text. The view model's settingsChanged and languageChanged signals drive syncFromSettings
 * and retranslate, which refresh the widgets without re-firing their click handlers. The
 * start-at-login box follows the autostart entry rather than LinkSettings, and is re-read after
 * each click, each sync and each show.
 */
#include "app/views/LinkSettingsTabView.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>

#include "app/LinkDesktopServices.hpp"
#include "app/LinkStudioViewModel.hpp"
#include "core/store/LinkStartAtLogin.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorLanguagePicker.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorVersionAndLogsView.hpp"

namespace corvane {

LinkSettingsTabView::LinkSettingsTabView(LinkStudioViewModel& viewModel,
                                         std::vector<QuorReleaseLogRecord> defaultReleaseRecords, const QColor& accent,
                                         QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), accent_(accent) {
    // The default chooser opens a folder dialog starting at the current folder; a cancelled dialog
    // returns an empty string, which becomes nullopt so chooseDownloadDirectory leaves the setting
    // alone.
    folderChooser_ = [this](const std::filesystem::path& current) -> std::optional<std::filesystem::path> {
        const QString folder = QFileDialog::getExistingDirectory(
            this, text("Received Files Folder", "Gelen Dosyalar Klasörü"), QString::fromStdString(current.string()));
        if (folder.isEmpty()) return std::nullopt;
        return std::filesystem::path(folder.toStdString());
    };

    auto* content = makeQuorScrollPage(this, true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(quorPagePadding, quorPagePadding, quorPagePadding, quorPagePadding);
    column->setSpacing(0);

    preferencesCard_ = new QuorGlassCard(content);
    // The picker reads and sets the language only through the view model, so the languageChanged
    // connection below is what retranslates the page.
    languagePicker_ = new QuorLanguagePicker([&viewModel] { return viewModel.language(); },
                                             [&viewModel](QuorLanguage language) { viewModel.setLanguage(language); },
                                             std::nullopt, false, preferencesCard_);
    preferencesCard_->addHeaderWidget(languagePicker_);
    auto* body = preferencesCard_->body();

    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(8);
    portLabel_ = makeQuorLabel({}, QuorTextRole::primary, preferencesCard_);
    portField_ = new QLineEdit(preferencesCard_);
    // The placeholder shows the default port while the field is empty.
    portField_->setPlaceholderText(QString::number(LinkSettings::defaultServerPort));
    portField_->setFixedWidth(90);
    portLabel_->setBuddy(portField_);
    applyButton_ = makeQuorButton(QuorButtonKind::primary, "arrow.triangle.2.circlepath", {}, preferencesCard_);
    applyButton_->setObjectName(QStringLiteral("applyPortButton"));
    portRow->addWidget(portLabel_);
    portRow->addWidget(portField_);
    portRow->addWidget(applyButton_);
    portRow->addStretch(1);
    body->addLayout(portRow);
    // textEdited fires for typing only, not for setText, so ui_.portInput tracks what the user
    // entered; applyPort reads the field again anyway.
    connect(portField_, &QLineEdit::textEdited, this, [this](const QString& typed) { ui_.portInput = typed.toStdString(); });
    // Pressing Enter in the field and clicking the button both go through applyPort.
    connect(portField_, &QLineEdit::returnPressed, this, &LinkSettingsTabView::applyPort);
    connect(applyButton_, &QPushButton::clicked, this, &LinkSettingsTabView::applyPort);

    // Each entry holds an object name, the English and Turkish labels and a pointer to the bool
    // member of LinkSettings it controls; retranslate and syncFromSettings walk this list in
    // order.
    switches_ = {
        {"requireAuthentication", "Require PIN / QR Token", "PIN / QR Anahtarı Zorunlu", &LinkSettings::requireAuthentication},
        {"autoStartServer", "Auto-start LAN Companion Bridge on launch",
         "Açılışta LAN Companion Köprüsünü otomatik başlat", &LinkSettings::autoStartServer},
        {"autoSyncClipboard", "Auto-sync PC Clipboard changes to paired phones",
         "PC Pano değişikliklerini bağlı telefonlara otomatik gönder", &LinkSettings::autoSyncClipboard},
        {"notificationsEnabled", "Show desktop notifications for mirrored phone notifications",
         "Yansıtılan telefon bildirimlerini masaüstü bildirimi olarak göster", &LinkSettings::notificationsEnabled},
        {"startInMenuBarOnly", "Start in Tray Only", "Yalnızca Sistem Tepsisinde Başlat", &LinkSettings::startInMenuBarOnly},
        {"hideDockIcon", "Hide from Taskbar (Tray Only)", "Görev Çubuğunda Gösterme (Yalnızca Tepsi)",
         &LinkSettings::hideDockIcon},
    };
    // Creates the box, appends it to the card body and wires a click to write the new state
    // through the member pointer; the pointer is captured by value, so the lambda does not depend
    // on the Switch entry.
    const auto addSwitch = [&](Switch& entry) {
        entry.box = new QCheckBox(preferencesCard_);
        entry.box->setObjectName(QString::fromLatin1(entry.name));
        // clicked is emitted for user interaction, not for setChecked, so syncFromSettings setting
        // the box does not write back into the settings; updateSettings gets false here where
        // applyPort passes true.
        connect(entry.box, &QCheckBox::clicked, this, [this, field = entry.field](bool on) {
            viewModel_.updateSettings(false, [&](LinkSettings& settings) { settings.*field = on; });
        });
        body->addWidget(entry.box);
    };
    // Only the first switch sits above the folder row; the remaining ones are added after it, so
    // the call order is the on-screen order.
    addSwitch(switches_[0]);

    folderLabel_ = makeQuorLabel({}, QuorTextRole::primary, preferencesCard_);
    body->addWidget(folderLabel_);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folderPath_ = new QLineEdit(preferencesCard_);
    folderPath_->setObjectName(QStringLiteral("downloadDirectory"));
    // Read-only: the folder changes only through the chooser and the settings sync.
    folderPath_->setReadOnly(true);
    folderPath_->setProperty("quorRole", QStringLiteral("monospaced"));
    folderLabel_->setBuddy(folderPath_);
    changeFolderButton_ = makeQuorButton(QuorButtonKind::glass, {}, {}, preferencesCard_);
    changeFolderButton_->setObjectName(QStringLiteral("changeFolderButton"));
    revealFolderButton_ = makeQuorIconButton("folder", {}, preferencesCard_);
    revealFolderButton_->setObjectName(QStringLiteral("revealFolderButton"));
    folderRow->addWidget(folderPath_, 1);
    folderRow->addWidget(changeFolderButton_);
    folderRow->addWidget(revealFolderButton_);
    body->addLayout(folderRow);
    connect(changeFolderButton_, &QPushButton::clicked, this, &LinkSettingsTabView::chooseDownloadDirectory);
    // Reveals the folder currently stored in settings, not whatever the field shows.
    connect(revealFolderButton_, &QPushButton::clicked, this, [this] {
        viewModel_.revealPathInFileManager(viewModel_.settings().downloadDirectory);
    });

    // Starts at 1 because switches_[0] was already added above the folder row.
    for (std::size_t i = 1; i < switches_.size(); ++i) addSwitch(switches_[i]);
    startAtLoginBox_ = new QCheckBox(preferencesCard_);
    startAtLoginBox_->setObjectName(QStringLiteral("startAtLogin"));
    body->addWidget(startAtLoginBox_);
    connect(startAtLoginBox_, &QCheckBox::clicked, this, [this](bool on) {
        // On failure a toast is shown; either way the box is then re-read from the autostart entry
        // so it shows the real state rather than the one just clicked.
        if (!LinkStartAtLogin::forCurrentUser().setEnabled(on))
            viewModel_.showToast(quorText("Could not change starting at login.", "Oturum açılışında başlatma değiştirilemedi.",
                                          viewModel_.language()),
                                 true);
        syncStartAtLogin();
    });

    auto* cardMargin = new QVBoxLayout;
    // No bottom margin, so the version view follows the card directly.
    cardMargin->setContentsMargins(18, 18, 18, 0);
    cardMargin->addWidget(preferencesCard_);
    column->addLayout(cardMargin);

    // The release records are moved in, so defaultReleaseRecords is empty after this call.
    versionView_ = new QuorVersionAndLogsView("Corvane", QuorAppVersion::current("1.0.0", "100"), viewModel.logger(), accent,
                                              [&viewModel] { return viewModel.language(); },
                                              std::move(defaultReleaseRecords), {}, content);
    versionView_->setFolderOpener(
        [](const std::filesystem::path& folder) { LinkDesktopServices::revealPath(folder, false); });
    column->addWidget(versionView_);

    connect(&viewModel_, &LinkStudioViewModel::settingsChanged, this, &LinkSettingsTabView::syncFromSettings);
    connect(&viewModel_, &LinkStudioViewModel::languageChanged, this, &LinkSettingsTabView::retranslate);
    // The field is seeded from the stored port, and ui_.portInput keeps the same text as a
    // std::string.
    ui_.portInput = std::to_string(viewModel_.settings().serverPort);
    portField_->setText(QString::fromStdString(ui_.portInput));
    // Both run once here because the signal connections above only cover later changes.
    syncFromSettings();
    retranslate();
}

QString LinkSettingsTabView::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

void LinkSettingsTabView::retranslate() {
    preferencesCard_->setTitle(text("Corvane Preferences", "Corvane Tercihleri"), "slider.horizontal.3", accent_);
    languagePicker_->retranslate();
    portLabel_->setText(text("Companion Server Port:", "Companion Sunucu Portu:"));
    portField_->setAccessibleName(text("Companion Server Port", "Companion Sunucu Portu"));
    // A button reads a single "&" as a mnemonic marker.
    applyButton_->setText(text("Apply & Restart", "Uygula ve Yeniden Başlat").replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The switch labels come from the same list that built them, so adding an entry needs no
    // change here.
    for (const auto& entry : switches_) entry.box->setText(text(entry.en, entry.tr));
    startAtLoginBox_->setText(text("Start Corvane when I log in", "Oturum açtığımda Corvane'i başlat"));
    folderLabel_->setText(text("Received Files Folder", "Gelen Dosyalar Klasörü"));
    // The field's accessible name follows the translated label text.
    folderPath_->setAccessibleName(folderLabel_->text());
    changeFolderButton_->setText(text("Change Folder", "Klasörü Değiştir"));
    const QString reveal = text("Show in File Manager", "Dosya Yöneticisinde Göster");
    revealFolderButton_->setToolTip(reveal);
    revealFolderButton_->setAccessibleName(reveal);
    versionView_->retranslate();
}

void LinkSettingsTabView::syncFromSettings() {
    const LinkSettings& settings = viewModel_.settings();
    for (const auto& entry : switches_) {
        // The blocker silences the box's signals while it follows the stored value and lifts at
        // the end of each iteration.
        const QSignalBlocker blocker(entry.box);
        entry.box->setChecked(settings.*entry.field);
    }
    const QString folder = QString::fromStdString(settings.downloadDirectory);
    folderPath_->setText(folder);
    folderPath_->setToolTip(quorPlainToolTip(folder));
    // Cursor at 0 keeps the start of a long path visible instead of its end.
    folderPath_->setCursorPosition(0);
    syncStartAtLogin();
}

// The autostart entry is the setting, so the box follows the file.
void LinkSettingsTabView::syncStartAtLogin() {
    // Blocked so the programmatic check does not emit the box's signals.
    const QSignalBlocker blocker(startAtLoginBox_);
    startAtLoginBox_->setChecked(LinkStartAtLogin::forCurrentUser().isEnabled());
}

void LinkSettingsTabView::applyPort() {
    // Read from the field itself so Enter and Apply act on exactly what is shown.
    ui_.portInput = portField_->text().toStdString();
    const auto port = ui_.requestedPort();
    // An empty result from requestedPort ends here with an error toast and leaves the stored port
    // unchanged.
    if (!port) {
        viewModel_.showToast(quorText("Enter a valid port between 1024 and 65535.",
                                      "1024 ile 65535 arasında geçerli bir port girin.", viewModel_.language()),
                             true);
        return;
    }
    // On success the port is saved and the toast names it, e.g. a typed 8080 gives "Server port
    // updated to 8080".
    viewModel_.updateSettings(true, [&](LinkSettings& settings) { settings.serverPort = *port; });
    const std::string number = std::to_string(*port);
    viewModel_.showToast(quorText("Server port updated to " + number, "Sunucu portu " + number + " olarak güncellendi",
                                  viewModel_.language()),
                         false);
}

void LinkSettingsTabView::chooseDownloadDirectory() {
    // With no chooser set the button does nothing; a cancelled choice returns nullopt and keeps
    // the folder.
    if (!folderChooser_) return;
    if (const auto folder = folderChooser_(viewModel_.settings().downloadDirectory)) viewModel_.setDownloadDirectory(*folder);
}

void LinkSettingsTabView::showEvent(QShowEvent* event) {
    // The field starts from the stored port each time the tab is shown.
    if (!event->spontaneous()) {
        ui_.portInput = std::to_string(viewModel_.settings().serverPort);
        portField_->setText(QString::fromStdString(ui_.portInput));
    }
    // The autostart entry can be changed outside this page, so it is re-read on every show,
    // spontaneous or not.
    syncStartAtLogin();
    QWidget::showEvent(event);
}

}  // namespace corvane
