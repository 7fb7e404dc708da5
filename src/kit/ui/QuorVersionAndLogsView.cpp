/*
 * Shows the application's name, version and build, a card of release records and, only when a
 * logger is given, a runtime log card with a level filter and refresh, copy, folder and clear
 * actions. All visible text is set by retranslate, which asks the language callback on each call
 * and also rebuilds the release rows, so it is rerun when the language or the "Copied" state
 * changes. reloadAll rereads the bundled release log, falling back to the records passed in, and
 * then the log entries. It runs at construction, on non-spontaneous shows and when the resources
 * directory changes. reloadEntries fetches the newest entries at the selected level, and
 * fillEntries turns them into tree rows.
 */
#include "kit/ui/QuorVersionAndLogsView.hpp"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "kit/app/QuorReleaseLogReader.hpp"
#include "kit/localization/QuorText.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {
namespace {

// Combo index i selects filterLevels[i]; setSelectedMinLevel goes the other way with
// static_cast<int>(level), so this order must line up with the enum's values.
constexpr std::array filterLevels = {QuorLogLevel::debug, QuorLogLevel::info, QuorLogLevel::warn, QuorLogLevel::error};

QColor levelColour(QuorLogLevel level, const QColor& accent) {
    switch (level) {
        case QuorLogLevel::debug: return QuorGlassTokens::textMuted();
        // Info rows take the caller's accent; a value not listed falls through to textPrimary.
        case QuorLogLevel::info: return accent;
        case QuorLogLevel::warn: return QuorGlassTokens::warning();
        case QuorLogLevel::error: return QuorGlassTokens::danger();
    }
    return QuorGlassTokens::textPrimary();
}

QLabel* wrappingLabel(const QString& text, QuorTextRole role, QWidget* parent) {
    QLabel* label = makeQuorLabel(text, role, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// The log-card widgets and closeButton_ stay null without a logger or onClose, and the later
// methods test them before use.
QuorVersionAndLogsView::QuorVersionAndLogsView(std::string appName, QuorAppVersion version,
                                               std::shared_ptr<QuorAppLogger> logger, const QColor& accent,
                                               std::function<QuorLanguage()> language,
                                               std::vector<QuorReleaseLogRecord> fallbackReleases,
                                               std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      appName_(std::move(appName)),
      version_(std::move(version)),
      logger_(std::move(logger)),
      accent_(accent),
      language_(std::move(language)),
      fallbackReleases_(std::move(fallbackReleases)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    // Created empty; retranslate fills in this label and the other text-bearing widgets.
    title_ = makeQuorLabel({}, QuorTextRole::title, this);
    header->addWidget(title_);
    header->addStretch(1);
    if (onClose) {
        closeButton_ = makeQuorIconButton("xmark.circle.fill", {}, this, QuorButtonKind::plain);
        closeButton_->setObjectName(QStringLiteral("closeButton"));
        // onClose is captured by value, so the callback lives as long as the connection does.
        connect(closeButton_, &QPushButton::clicked, this, [onClose] { onClose(); });
        header->addWidget(closeButton_);
    }
    layout->addLayout(header);

    versionCard_ = new QuorGlassCard(this);
    auto* appLabel = makeQuorLabel(toQString(appName_), QuorTextRole::headline, versionCard_);
    description_ = wrappingLabel({}, QuorTextRole::secondary, versionCard_);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // makeChip writes the caption label into versionChipCaption_ through the reference so that
    // retranslate can reach it; the value is fixed.
    chips->addWidget(makeChip(versionChipCaption_, toQString(version_.shortVersion)));
    chips->addWidget(makeChip(buildChipCaption_, toQString(version_.buildNumber)));
    chips->addStretch(1);
    versionCard_->body()->addWidget(appLabel);
    versionCard_->body()->addWidget(description_);
    versionCard_->body()->addLayout(chips);
    layout->addWidget(versionCard_);

    releaseCard_ = new QuorGlassCard(this);
    releaseRows_ = new QVBoxLayout;
    releaseRows_->setSpacing(8);
    releaseCard_->body()->addLayout(releaseRows_);
    layout->addWidget(releaseCard_);

    if (logger_) {
        logCard_ = new QuorGlassCard(this);
        levelFilter_ = new QComboBox(logCard_);
        levelFilter_->setObjectName(QStringLiteral("levelFilter"));
        // Four placeholder items, one per filterLevels entry, named later by retranslate.
        for (int i = 0; i < static_cast<int>(filterLevels.size()); ++i) levelFilter_->addItem({});
        // activated fires only on a user's choice, not when setCurrentIndex runs, so syncing the
        // combo never loops back here.
        connect(levelFilter_, &QComboBox::activated, this,
                [this](int index) { setSelectedMinLevel(filterLevels.at(static_cast<std::size_t>(index))); });
        refreshButton_ = makeQuorIconButton("arrow.clockwise", {}, logCard_);
        refreshButton_->setObjectName(QStringLiteral("refreshButton"));
        copyButton_ = makeQuorButton(QuorButtonKind::glass, "doc.on.doc", {}, logCard_);
        copyButton_->setObjectName(QStringLiteral("copyButton"));
        folderButton_ = makeQuorButton(QuorButtonKind::glass, "folder", {}, logCard_);
        folderButton_->setObjectName(QStringLiteral("folderButton"));
        clearButton_ = makeQuorButton(QuorButtonKind::glass, "trash", {}, logCard_, QuorGlassTokens::danger());
        clearButton_->setObjectName(QStringLiteral("clearButton"));
        connect(refreshButton_, &QPushButton::clicked, this, &QuorVersionAndLogsView::reloadEntries);
        connect(copyButton_, &QPushButton::clicked, this, &QuorVersionAndLogsView::copyEntries);
        connect(folderButton_, &QPushButton::clicked, this, &QuorVersionAndLogsView::openLogFolder);
        connect(clearButton_, &QPushButton::clicked, this, &QuorVersionAndLogsView::clearEntries);
        auto* controls = new QHBoxLayout;
        controls->setSpacing(6);
        controls->addWidget(levelFilter_);
        controls->addStretch(1);
        for (QPushButton* button : {refreshButton_, copyButton_, folderButton_, clearButton_}) controls->addWidget(button);
        logCard_->body()->addLayout(controls);

        entryList_ = new QTreeWidget(logCard_);
        entryList_->setObjectName(QStringLiteral("entryList"));
        entryList_->setColumnCount(4);
        entryList_->setHeaderHidden(true);
        entryList_->setRootIsDecorated(false);
        entryList_->setUniformRowHeights(true);
        entryList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        entryList_->setMinimumHeight(200);
        entryList_->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; border: none; border-radius: 8px; "
                                                 "font-family: \"DejaVu Sans Mono\", monospace; font-size: 11px; }\n"
                                                 "QTreeWidget::item { padding: 1px 4px; }")
                                      .arg(quorCSSColor(QuorGlassTokens::surface1())));
        // Time, level and category fit their content, and the message column takes the remaining
        // width.
        for (int column = 0; column < 3; ++column)
            entryList_->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        entryList_->header()->setStretchLastSection(true);
        // Shown in place of the list whenever the entry list is empty.
        emptyEntries_ = wrappingLabel({}, QuorTextRole::muted, logCard_);
        logCard_->body()->addWidget(entryList_);
        logCard_->body()->addWidget(emptyEntries_);
        layout->addWidget(logCard_);

        // Single-shot timer that clears the copied flag and relabels the copy button back to
        // "Copy".
        copiedTimer_ = new QTimer(this);
        copiedTimer_->setSingleShot(true);
        connect(copiedTimer_, &QTimer::timeout, this, [this] {
            copiedToast_ = false;
            retranslate();
        });
    }
    layout->addStretch(1);
    // Fills releases, all texts and entries, so the view is complete before it is first shown.
    reloadAll();
}

QWidget* QuorVersionAndLogsView::makeChip(QLabel*& caption, const QString& value) {
    // Chips are parented to versionCard_, so this must run after that card exists.
    QFrame* chip = makeQuorPanel(0.08, 8, versionCard_);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    caption = makeQuorLabel({}, QuorTextRole::caption, chip);
    row->addWidget(caption);
    auto* valueLabel = makeQuorLabel(value, QuorTextRole::monospaced, chip);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(valueLabel);
    return chip;
}

QString QuorVersionAndLogsView::text(std::string_view en, std::string_view tr) const {
    // The language is asked for on every call, so a change is picked up on the next retranslate.
    return quorUIText(en, tr, language_());
}

void QuorVersionAndLogsView::setResourcesDirectory(std::optional<std::filesystem::path> directory) {
    resourcesDirectory_ = std::move(directory);
    reloadAll();
}

void QuorVersionAndLogsView::setSelectedMinLevel(QuorLogLevel level) {
    selectedMinLevel_ = level;
    if (levelFilter_) {
        // Signals are blocked so that syncing the combo to the level emits nothing.
        const QSignalBlocker blocker(levelFilter_);
        levelFilter_->setCurrentIndex(static_cast<int>(level));
    }
    reloadEntries();
}

// "abcT12:34:56.789" gives "12:34:56"; with no 'T', "12:34:56.789" gives the same. A shorter
// remainder is returned whole, and a trailing 'T' gives an empty string.
std::string QuorVersionAndLogsView::entryTime(std::string_view timestamp) {
    const auto t = timestamp.find('T');
    const std::string_view from = t == std::string_view::npos ? timestamp : timestamp.substr(t + 1);
    return std::string(from.substr(0, 8));
}

void QuorVersionAndLogsView::retranslate() {
    title_->setText(text("Version & Logs", "Sürüm & Loglar"));
    if (closeButton_) {
        const QString close = text("Close", "Kapat");
        closeButton_->setToolTip(close);
        closeButton_->setAccessibleName(close);
    }
    versionCard_->setTitle(text("Version & Release Info", "Sürüm Bilgileri"), "info.circle", accent_);
    description_->setText(text("Application version details, full release changelog from initial release to latest, and "
                               "runtime logs.",
                               "Uygulama sürüm bilgileri, ilk sürümden son sürüme kadar tüm değişiklik geçmişi ve "
                               "çalışma logları."));
    versionChipCaption_->setText(text("Version", "Sürüm"));
    // "Build" is the same text in both languages.
    buildChipCaption_->setText(QStringLiteral("Build"));
    releaseCard_->setTitle(text("Release History (CHANGELOG)", "Sürüm Geçmişi (Değişiklik Logu)"),
                           "clock.arrow.circlepath", accent_);
    // Release rows are rebuilt here because their summaries and details depend on the language.
    buildReleaseRows();
    // Without a logger the log card and its controls were never made.
    if (!logCard_) return;
    logCard_->setTitle(text("Rotating Runtime Logs", "Uygulama Çalışma Logları"), "list.bullet.rectangle", accent_);
    levelFilter_->setItemText(0, text("All", "Tümü"));
    levelFilter_->setItemText(1, QStringLiteral("INFO+"));
    levelFilter_->setItemText(2, QStringLiteral("WARN+"));
    levelFilter_->setItemText(3, QStringLiteral("ERROR"));
    levelFilter_->setAccessibleName(text("Minimum log level", "En düşük log seviyesi"));
    const QString refresh = text("Refresh logs", "Logları yenile");
    refreshButton_->setToolTip(refresh);
    refreshButton_->setAccessibleName(refresh);
    // The copy button's caption follows copiedToast_, which copyEntries sets and copiedTimer_
    // clears.
    copyButton_->setText(copiedToast_ ? text("Copied", "Kopyalandı") : text("Copy", "Kopyala"));
    folderButton_->setText(text("Folder", "Klasör"));
    folderButton_->setToolTip(text("Show the log folder in the file manager", "Log klasörünü dosya yöneticisinde göster"));
    clearButton_->setText(text("Clear", "Temizle"));
    emptyEntries_->setText(text("No runtime log entries match the filter yet.", "Filtreye uyan çalışma logu henüz yok."));
}

void QuorVersionAndLogsView::reloadAll() {
    releases_ = QuorReleaseLogReader::loadBundled(appName_, resourcesDirectory_);
    // An empty bundled result, whether missing or unreadable, falls back to the records given at
    // construction.
    if (releases_.empty()) releases_ = fallbackReleases_;
    retranslate();
    reloadEntries();
}

void QuorVersionAndLogsView::reloadEntries() {
    // Without a logger the entries become empty, and fillEntries then returns at once because
    // entryList_ is null.
    entries_ = logger_ ? logger_->recentEntries(entryLimit, selectedMinLevel_) : std::vector<QuorLogEntry>{};
    fillEntries();
}

void QuorVersionAndLogsView::buildReleaseRows() {
    // takeAt(0) empties the layout item by item; deleting a null widget, as for a nested layout
    // item, is harmless.
    while (QLayoutItem* item = releaseRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Read once so that every row of this rebuild uses the same language.
    const QuorLanguage language = language_();
    if (releases_.empty()) {
        releaseRows_->addWidget(wrappingLabel(
            text("No release log records found for this build.", "Bu derleme için sürüm geçmişi kaydı bulunamadı."),
            QuorTextRole::muted, releaseCard_));
        return;
    }
    for (const auto& record : releases_) {
        QFrame* row = makeQuorPanel(0.05, 8, releaseCard_);
        row->setObjectName(QStringLiteral("releaseRow"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(makeQuorLabel(toQString(record.toVersion), QuorTextRole::headline, row));
        top->addWidget(makeQuorLabel(QStringLiteral("Build %1").arg(record.toBuild), QuorTextRole::caption, row));
        top->addStretch(1);
        top->addWidget(makeQuorLabel(toQString(record.shortDate()), QuorTextRole::monospaced, row));
        column->addLayout(top);
        const std::string summary = record.localizedSummary(language);
        // An empty localized summary adds no row; details follow as bullet lines.
        if (!summary.empty()) column->addWidget(wrappingLabel(toQString(summary), QuorTextRole::primary, row));
        for (const auto& detail : record.localizedDetails(language))
            column->addWidget(wrappingLabel(QStringLiteral("•  ") + toQString(detail), QuorTextRole::secondary, row));
        releaseRows_->addWidget(row);
    }
}

// Each entry becomes one row of time, level label, category and message, coloured per column, with
// the full message as a tooltip.
void QuorVersionAndLogsView::fillEntries() {
    if (!entryList_) return;
    entryList_->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& entry : entries_) {
        auto* item = new QTreeWidgetItem(QStringList{toQString(entryTime(entry.timestamp)), toQString(label(entry.level)),
                                                     toQString(entry.category), toQString(entry.message)});
        item->setForeground(0, QuorGlassTokens::textMuted());
        item->setForeground(1, levelColour(entry.level, accent_));
        item->setForeground(2, QuorGlassTokens::textSecondary());
        item->setForeground(3, QuorGlassTokens::textPrimary());
        item->setToolTip(3, quorPlainToolTip(toQString(entry.message)));
        items.append(item);
    }
    // Added in one batch after clear(), rather than one item at a time.
    entryList_->addTopLevelItems(items);
    entryList_->setVisible(!entries_.empty());
    emptyEntries_->setVisible(entries_.empty());
}

void QuorVersionAndLogsView::copyEntries() {
    if (!logger_) return;
    // Copies up to exportLimit (250) entries at the selected level, more than the 120 listed.
    QGuiApplication::clipboard()->setText(toQString(logger_->exportPlainText(exportLimit, selectedMinLevel_)));
    copiedToast_ = true;
    retranslate();
    // Restarting a running single-shot timer pushes the revert back, so repeated copies keep
    // "Copied" showing.
    copiedTimer_->start(copiedMilliseconds);
}

void QuorVersionAndLogsView::openLogFolder() {
    if (!logger_) return;
    std::error_code ec;
    // The error_code form never throws; a failure to create the folder is ignored and opening is
    // still attempted.
    std::filesystem::create_directories(logger_->logDirectory(), ec);
    // A host-supplied opener takes precedence over QDesktopServices.
    if (folderOpener_)
        folderOpener_(logger_->logDirectory());
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(logger_->logDirectory().string())));
}

void QuorVersionAndLogsView::clearEntries() {
    if (!logger_) return;
    // The list is reloaded afterwards so it reflects the cleared log.
    logger_->clear();
    reloadEntries();
}

void QuorVersionAndLogsView::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring a window; only
    // shows made by the program reread the data.
    if (!event->spontaneous()) reloadAll();
    QWidget::showEvent(event);
}

}  // namespace corvane
