/*
 * Lays out the wireless display tab as a permission warning above a stream settings card and a
 * fixed-width side column with the viewer and telemetry cards. Fixed texts go through `texts_`,
 * while texts that depend on state are set by the `render*` methods, each of which reads the view
 * model and updates one group of widgets. Each view model change signal is wired to its matching
 * render method, and the constructor calls them all once so the widgets start in step. Controls
 * write back through the view model's settings; rendering avoids signals that would write a shown
 * value back.
 */
#include "app/views/WirelessDisplayTabView.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/QRCodeImageView.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "kit/app/QuorByteFormatter.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {
namespace {

// The side column keeps this width as the window resizes; the stream card takes the rest.
constexpr int sideColumnWidth = 390;
// Side in pixels of the white square the viewer QR code is drawn on.
constexpr int viewerQRSide = 200;
// Each rate is also its button's id in `fpsGroup_`, so a stored rate finds its button with
// `button(rate)`.
constexpr std::array frameRates{15, 30, 60};
// Each width is stored as its picker item's data, which `renderSettings` looks up with `findData`.
constexpr std::array streamWidths{1280, 1600, 1920};

// Caption for a control row; the minimum width lines up the grid's first column, and the text is
// set later by a binding.
QLabel* controlLabel(QWidget* parent) {
    auto* label = makeQuorLabel({}, QuorTextRole::secondary, parent);
    label->setMinimumWidth(150);
    return label;
}

}  // namespace

QString WirelessDisplayTabView::qualityPercentText(double quality) {
    // Quality is a fraction: 0.856 × 100 = 85.6, rounded to 86, shown as "86%".
    return QString::number(std::lround(quality * 100)) + QLatin1Char('%');
}

// One decimal place: 29.97 becomes "30.0".
QString WirelessDisplayTabView::framesPerSecondText(double fps) { return QString::number(fps, 'f', 1); }

WirelessDisplayTabView::WirelessDisplayTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), accent_(accent), texts_(viewModel) {
    auto* content = makeQuorScrollPage(this);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(quorPagePadding, quorPagePadding, quorPagePadding, quorPagePadding);
    rows->setSpacing(16);
    rows->addWidget(buildPermissionCard());
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addWidget(buildStreamCard(), 1, Qt::AlignTop);
    auto* side = new QWidget(content);
    side->setFixedWidth(sideColumnWidth);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(16);
    sideLayout->addWidget(buildViewerCard());
    sideLayout->addWidget(buildTelemetryCard());
    sideLayout->addStretch(1);
    columns->addWidget(side);
    rows->addLayout(columns, 1);

    auto& vm = viewModel_;
    // A streaming change affects both the stream button and the status box, so both are redrawn.
    connect(&vm, &LinkStudioViewModel::isDisplayStreamingChanged, this, [this] {
        renderStreaming();
        renderStats();
    });
    connect(&vm, &LinkStudioViewModel::displayStatsChanged, this, &WirelessDisplayTabView::renderStats);
    connect(&vm, &LinkStudioViewModel::availableDisplaysChanged, this, &WirelessDisplayTabView::renderDisplays);
    connect(&vm, &LinkStudioViewModel::settingsChanged, this, &WirelessDisplayTabView::renderSettings);
    connect(&vm, &LinkStudioViewModel::displayQRImageChanged, this, &WirelessDisplayTabView::renderViewer);
    // The viewer is redrawn on server state too, since the Open button is shown only while the
    // server runs.
    connect(&vm, &LinkStudioViewModel::isServerRunningChanged, this, &WirelessDisplayTabView::renderViewer);
    connect(&vm, &LinkStudioViewModel::hasScreenRecordingPermissionChanged, this,
            &WirelessDisplayTabView::renderPermission);
    // Bound texts update through `retranslate`; the three renders reset the texts they set
    // themselves, such as the stream button and the status box.
    connect(&vm, &LinkStudioViewModel::languageChanged, this, [this] {
        texts_.retranslate();
        renderPermission();
        renderStreaming();
        renderStats();
    });

    // The picker is filled by `renderDisplays` before `renderSettings` selects the stored display
    // in it.
    renderPermission();
    renderStreaming();
    renderDisplays();
    renderSettings();
    renderViewer();
    renderStats();
}

QWidget* WirelessDisplayTabView::buildPermissionCard() {
    // Kept as a member so `renderPermission` can show or hide the card.
    permissionCard_ = new QuorGlassCard(this);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(14);
    layout->addWidget(makeQuorSymbolLabel("lock.shield.fill", QuorGlassTokens::warning(), 28, permissionCard_), 0,
                      Qt::AlignTop);
    auto* text = new QVBoxLayout;
    auto* title = makeQuorLabel({}, QuorTextRole::headline, permissionCard_);
    texts_.label(title, "Screen Capture Needs an X11 Display", "Ekran Yakalama Bir X11 Ekranı Gerektirir");
    text->addWidget(title);
    permissionText_ = makeQuorLabel({}, QuorTextRole::caption, permissionCard_);
    permissionText_->setWordWrap(true);
    text->addWidget(permissionText_);
    layout->addLayout(text, 1);
    // There is no permission to grant on X11: once a display is reachable, checking again lifts the card.
    auto* retry = makeQuorButton(QuorButtonKind::glass, "arrow.clockwise", {}, permissionCard_);
    retry->setObjectName(QStringLiteral("checkDisplayAgainButton"));
    texts_.button(retry, "Check Again", "Tekrar Dene");
    // Asks the view model to reload the display list; the card itself is shown or hidden only by
    // `renderPermission`.
    connect(retry, &QPushButton::clicked, this, [this] { viewModel_.refreshAvailableDisplays(); });
    layout->addWidget(retry, 0, Qt::AlignVCenter);
    permissionCard_->body()->addLayout(layout);
    // Only this card's border takes the warning colour, at half opacity.
    permissionCard_->setStyleSheet(QStringLiteral("QFrame#QuorGlassCard { border-color: %1; }")
                                       .arg(quorCSSColor(QuorGlassTokens::warning(), 0.5)));
    return permissionCard_;
}

QWidget* WirelessDisplayTabView::buildStreamCard() {
    auto* card = new QuorGlassCard(this);
    // The title is set through a binding, so each language change resets it with the same symbol
    // and accent.
    texts_.bind([card, this](const QString& title) { card->setTitle(title, "rectangle.on.rectangle.angled", accent_); },
                "Wireless Second Display Streamer (MJPEG)", "Kablosuz İkinci Ekran Yayıncısı (MJPEG)");
    auto* subtitle = makeQuorLabel({}, QuorTextRole::caption, card);
    subtitle->setWordWrap(true);
    texts_.label(subtitle, "Turn any iPad, Android tablet, or phone browser into a low-latency wireless monitor.",
                 "Herhangi bir iPad, Android tablet veya telefon tarayıcısını düşük gecikmeli kablosuz monitöre "
                 "dönüştürün.");
    card->body()->addWidget(subtitle);
    // Created without text or icon; `renderStreaming` sets both from the streaming state.
    streamButton_ = makeQuorButton(QuorButtonKind::primary, {}, {}, card);
    streamButton_->setObjectName(QStringLiteral("streamButton"));
    streamButton_->setMinimumHeight(34);
    // One button toggles: it reads the current state at click time to choose stop or start.
    connect(streamButton_, &QPushButton::clicked, this, [this] {
        if (viewModel_.isDisplayStreaming())
            viewModel_.stopWirelessDisplay();
        else
            viewModel_.startWirelessDisplay();
    });
    card->body()->addWidget(streamButton_);
    card->body()->addWidget(makeQuorDivider(card));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    // Each control writes a single field of `displayConfig` through one `updateSettings` call,
    // leaving the other fields as stored.
    const auto write = [this](std::function<void(WirelessDisplayConfig&)> change) {
        viewModel_.updateSettings(false, [&change](LinkSettings& settings) { change(settings.displayConfig); });
    };

    auto* displayLabel = controlLabel(card);
    texts_.label(displayLabel, "Target Display", "Hedef Ekran");
    displayPicker_ = new QComboBox(card);
    displayPicker_->setObjectName(QStringLiteral("displayPicker"));
    displayLabel->setBuddy(displayPicker_);
    // The picker's accessible name follows the same texts as its caption label.
    texts_.bind([this](const QString& name) { displayPicker_->setAccessibleName(name); }, "Target Display",
                "Hedef Ekran");
    // Shown when the picker has no current item, as when no display is found or the stored one is
    // missing.
    texts_.bind([this](const QString& text) { displayPicker_->setPlaceholderText(text); }, "No display found",
                "Ekran bulunamadı");
    // `activated` fires only on a user's choice, so filling or selecting the picker in code never
    // writes a setting.
    connect(displayPicker_, &QComboBox::activated, this, [this, write](int index) {
        // The item data is the display's id, put there by `renderDisplays`.
        const auto id = displayPicker_->itemData(index).toUInt();
        write([id](WirelessDisplayConfig& config) { config.selectedDisplayID = id; });
    });
    auto* refresh = makeQuorButton(QuorButtonKind::glass, "arrow.clockwise", {}, card);
    refresh->setObjectName(QStringLiteral("refreshDisplaysButton"));
    texts_.button(refresh, "Refresh", "Yenile");
    connect(refresh, &QPushButton::clicked, this, [this] { viewModel_.refreshAvailableDisplays(); });
    auto* displayRow = new QHBoxLayout;
    displayRow->addWidget(displayPicker_, 1);
    displayRow->addWidget(refresh);
    grid->addWidget(displayLabel, 0, 0);
    grid->addLayout(displayRow, 0, 1);

    auto* fpsLabel = controlLabel(card);
    texts_.label(fpsLabel, "Frame Rate (FPS)", "Kare Hızı (FPS)");
    // Exclusive, so at most one rate button is checked; `renderSettings` briefly lifts this to
    // clear all of them.
    fpsGroup_ = new QButtonGroup(this);
    fpsGroup_->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const int rate : frameRates) {
        auto* segment = makeQuorButton(QuorButtonKind::glass, {}, QStringLiteral("%1 FPS").arg(rate), card);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("fps%1Button").arg(rate));
        // A checked segment gets an accent fill with dark text, marking the chosen rate.
        segment->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; border-color: %2; color: #0b0e16; "
                                              "font-weight: 600; }")
                                   .arg(quorCSSColor(accent_, 0.85), quorCSSColor(accent_)));
        fpsGroup_->addButton(segment, rate);
        segments->addWidget(segment, 1);
    }
    // `idClicked` carries the button id, which is the rate itself, so clicking 30 writes a target
    // of 30 frames per second.
    connect(fpsGroup_, &QButtonGroup::idClicked, this,
            [write](int rate) { write([rate](WirelessDisplayConfig& config) { config.targetFPS = rate; }); });
    grid->addWidget(fpsLabel, 1, 0);
    grid->addLayout(segments, 1, 1);

    auto* widthLabel = controlLabel(card);
    texts_.label(widthLabel, "Max Stream Width", "Azami Yayın Genişliği");
    widthPicker_ = new QComboBox(card);
    widthPicker_->setObjectName(QStringLiteral("maxWidthPicker"));
    widthLabel->setBuddy(widthPicker_);
    texts_.bind([this](const QString& name) { widthPicker_->setAccessibleName(name); }, "Max Stream Width",
                "Azami Yayın Genişliği");
    for (const int width : streamWidths) widthPicker_->addItem(QStringLiteral("%1px").arg(width), width);
    // Choosing "1600px" reads its item data and writes a max width of 1600.
    connect(widthPicker_, &QComboBox::activated, this, [this, write](int index) {
        const int width = widthPicker_->itemData(index).toInt();
        write([width](WirelessDisplayConfig& config) { config.maxWidth = width; });
    });
    grid->addWidget(widthLabel, 2, 0);
    grid->addWidget(widthPicker_, 2, 1);

    auto* qualityLabel = controlLabel(card);
    texts_.label(qualityLabel, "JPEG Compression Quality", "JPEG Sıkıştırma Kalitesi");
    quality_ = new QSlider(Qt::Horizontal, card);
    quality_->setObjectName(QStringLiteral("qualitySlider"));
    // The slider moves in whole steps from 0 to `qualitySteps`; `qualityAt` turns a step into a
    // fraction.
    quality_->setRange(0, qualitySteps);
    quality_->setPageStep(1);
    texts_.bind([this](const QString& name) { quality_->setAccessibleName(name); }, "JPEG Compression Quality",
                "JPEG Sıkıştırma Kalitesi");
    qualityValue_ = makeQuorLabel({}, QuorTextRole::monospaced, card);
    qualityValue_->setObjectName(QStringLiteral("qualityValueLabel"));
    qualityValue_->setMinimumWidth(40);
    qualityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Dragging shows the value at once; the setting is written when the handle is let go.
    const auto qualityAt = [](int step) { return std::round((minimumQuality + step * qualityStep) * 100) / 100; };
    // `qualityAt` maps a step to `minimumQuality + step * qualityStep` rounded to hundredths, so
    // 0.8500000001 is stored as 0.85. While the handle is held only the label changes; keyboard
    // and click changes write at once.
    connect(quality_, &QSlider::valueChanged, this, [this, write, qualityAt](int step) {
        qualityValue_->setText(qualityPercentText(qualityAt(step)));
        if (quality_->isSliderDown()) return;
        write([q = qualityAt(step)](WirelessDisplayConfig& config) { config.jpegQuality = q; });
    });
    // On release the final position is written, since the changes during the drag were not.
    connect(quality_, &QSlider::sliderReleased, this, [this, write, qualityAt] {
        write([q = qualityAt(quality_->value())](WirelessDisplayConfig& config) { config.jpegQuality = q; });
    });
    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(quality_, 1);
    qualityRow->addWidget(qualityValue_);
    grid->addWidget(qualityLabel, 3, 0);
    grid->addLayout(qualityRow, 3, 1);

    auto* cursorLabel = controlLabel(card);
    texts_.label(cursorLabel, "Include Mouse Cursor", "Fare İmlecini Göster");
    cursor_ = new QCheckBox(card);
    cursor_->setObjectName(QStringLiteral("cursorSwitch"));
    cursorLabel->setBuddy(cursor_);
    texts_.bind([this](const QString& name) { cursor_->setAccessibleName(name); }, "Include Mouse Cursor",
                "Fare İmlecini Göster");
    // `toggled` fires on changes made in code too, which is why `renderSettings` blocks signals
    // before setting it.
    connect(cursor_, &QCheckBox::toggled, this,
            [write](bool on) { write([on](WirelessDisplayConfig& config) { config.showCursor = on; }); });
    grid->addWidget(cursorLabel, 4, 0);
    grid->addWidget(cursor_, 4, 1, Qt::AlignLeft);
    card->body()->addLayout(grid);
    return card;
}

QWidget* WirelessDisplayTabView::buildViewerCard() {
    auto* card = new QuorGlassCard(this);
    texts_.bind([card, this](const QString& title) { card->setTitle(title, "ipad.landscape", accent_); },
                "Fullscreen Tablet / Phone Viewer", "Tam Ekran Tablet / Telefon İzleyici");
    // Hidden by `renderViewer` whenever the view model has no QR image.
    viewerQR_ = new QRCodeImageView(viewerQRSide, card);
    texts_.bind([this](const QString& name) { viewerQR_->setAccessibleName(name); }, "Display viewer QR code",
                "Ekran izleyici QR kodu");
    card->body()->addWidget(viewerQR_, 0, Qt::AlignHCenter);
    viewerURL_ = new QLineEdit(card);
    viewerURL_->setObjectName(QStringLiteral("viewerURLField"));
    // Read-only so the address can be selected and copied but not edited; `renderViewer` fills it.
    viewerURL_->setReadOnly(true);
    viewerURL_->setAlignment(Qt::AlignHCenter);
    viewerURL_->setStyleSheet(QStringLiteral("QLineEdit { font-family: \"DejaVu Sans Mono\", monospace; font-size: 11px; }"));
    texts_.bind([this](const QString& name) { viewerURL_->setAccessibleName(name); }, "Display URL", "Ekran URL'si");
    card->body()->addWidget(viewerURL_);
    auto* note = makeQuorLabel({}, QuorTextRole::caption2, card);
    note->setWordWrap(true);
    texts_.label(note, "Stream endpoint: /stream/display.mjpg \u00B7 Snapshot: /api/v1/display/snapshot.jpg",
                 "Yayın uç noktası: /stream/display.mjpg \u00B7 Anlık kare: /api/v1/display/snapshot.jpg");
    card->body()->addWidget(note);
    auto* buttons = new QHBoxLayout;
    auto* copy = makeQuorButton(QuorButtonKind::glass, "doc.on.doc", {}, card);
    copy->setObjectName(QStringLiteral("copyDisplayURLButton"));
    texts_.button(copy, "Copy /display URL", "/display URL Kopyala");
    connect(copy, &QPushButton::clicked, this, [this] {
        // The viewer address carries the session token.
        viewModel_.copyTextToMacClipboard(viewModel_.displayViewerURLString(),
                                          texts_.text("Display URL", "Ekran URL'si").toStdString(), true);
    });
    openViewer_ = makeQuorButton(QuorButtonKind::glass, "safari", {}, card);
    openViewer_->setObjectName(QStringLiteral("openViewerButton"));
    texts_.button(openViewer_, "Open", "Aç");
    // Opens the same viewer address with the desktop's default handler for that URL.
    connect(openViewer_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(viewModel_.displayViewerURLString()))); });
    buttons->addWidget(copy, 1);
    buttons->addWidget(openViewer_);
    card->body()->addLayout(buttons);
    return card;
}

QLabel* WirelessDisplayTabView::addStatBox(QGridLayout* grid, int row, int column, std::string_view en,
                                           std::string_view tr) {
    // Each stat is a small panel with a translated caption over a value label; only the value
    // label is returned, for `renderStats` to fill.
    auto* box = makeQuorPanel(0.05, 10);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(2);
    auto* caption = makeQuorLabel({}, QuorTextRole::caption2, box);
    texts_.label(caption, en, tr);
    auto* value = makeQuorLabel({}, QuorTextRole::title, box);
    value->setStyleSheet(QStringLiteral("QLabel { font-family: \"DejaVu Sans Mono\", monospace; }"));
    layout->addWidget(caption);
    layout->addWidget(value);
    grid->addWidget(box, row, column);
    return value;
}

QWidget* WirelessDisplayTabView::buildTelemetryCard() {
    auto* card = new QuorGlassCard(this);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    // The stat boxes form a two-by-two grid: status and live FPS on top, last frame size and
    // frames sent below.
    status_ = addStatBox(grid, 0, 0, "Status", "Durum");
    status_->setObjectName(QStringLiteral("statusValue"));
    fps_ = addStatBox(grid, 0, 1, "Live FPS", "Canlı FPS");
    fps_->setObjectName(QStringLiteral("liveFPSValue"));
    lastFrame_ = addStatBox(grid, 1, 0, "Last Frame", "Son Kare");
    lastFrame_->setObjectName(QStringLiteral("lastFrameValue"));
    framesSent_ = addStatBox(grid, 1, 1, "Frames Sent", "Gönderilen Kare");
    framesSent_->setObjectName(QStringLiteral("framesSentValue"));
    card->body()->addLayout(grid);
    return card;
}

void WirelessDisplayTabView::renderPermission() {
    // The card is shown only while the view model reports no screen recording permission.
    permissionCard_->setVisible(!viewModel_.hasScreenRecordingPermission());
    // The text is the permission error's description in the current language, so it is reset here
    // on each language change.
    permissionText_->setText(
        QString::fromStdString(WirelessDisplayError::permissionDenied().errorDescription(viewModel_.language())));
}

void WirelessDisplayTabView::renderStreaming() {
    const bool streaming = viewModel_.isDisplayStreaming();
    streamButton_->setText(streaming ? texts_.text("Stop Stream", "Yayını Durdur")
                                     : texts_.text("Start Stream", "Yayını Başlat"));
    // The symbol uses the same dark colour as the checked segments' text; while streaming the
    // button is restyled in the danger colour instead of the accent.
    setQuorButtonSymbol(streamButton_, streaming ? "stop.fill" : "play.fill", QColor(11, 14, 22));
    applyQuorButtonStyle(streamButton_, QuorButtonKind::primary, streaming ? QuorGlassTokens::danger() : accent_);
}

void WirelessDisplayTabView::renderDisplays() {
    // Signals are blocked while the list is rebuilt, so listeners of the picker see no index
    // changes from clearing and refilling.
    const QSignalBlocker blocker(displayPicker_);
    displayPicker_->clear();
    for (const auto& display : viewModel_.availableDisplays())
        displayPicker_->addItem(QString::fromStdString(display.title), QVariant::fromValue(display.id));
    // Clearing dropped the selection, so the stored display is selected again in the new list.
    renderSettings();
}

void WirelessDisplayTabView::renderSettings() {
    const auto& config = viewModel_.settings().displayConfig;
    {
        const QSignalBlocker blocker(displayPicker_);
        // With no stored id, or an id absent from the list (`findData` gives -1), no item is
        // selected and the placeholder shows.
        displayPicker_->setCurrentIndex(config.selectedDisplayID ? displayPicker_->findData(QVariant::fromValue(*config.selectedDisplayID)) : -1);
    }
    // A stored 30 checks the 30 FPS button directly; `setChecked` does not emit `idClicked`, so
    // nothing is written back.
    if (auto* button = fpsGroup_->button(config.targetFPS)) {
        button->setChecked(true);
    } else if (auto* checked = fpsGroup_->checkedButton()) {
        // A stored rate outside the choices selects none of them.
        fpsGroup_->setExclusive(false);
        checked->setChecked(false);
        fpsGroup_->setExclusive(true);
    }
    {
        const QSignalBlocker blocker(widthPicker_);
        // A width not among the three choices gives index -1 and leaves the picker empty.
        widthPicker_->setCurrentIndex(widthPicker_->findData(config.maxWidth));
    }
    // Skipped while the handle is held, so a settings update during a drag does not move it under
    // the pointer.
    if (!quality_->isSliderDown()) {
        const QSignalBlocker blocker(quality_);
        // Inverts `qualityAt`: the stored fraction minus the minimum, divided by the step and
        // rounded, then clamped so an out-of-range stored value pins the handle to an end.
        const int step = static_cast<int>(std::lround((config.jpegQuality - minimumQuality) / qualityStep));
        quality_->setValue(std::clamp(step, 0, qualitySteps));
        // The label shows the stored quality itself, not the snapped step value.
        qualityValue_->setText(qualityPercentText(config.jpegQuality));
    }
    {
        const QSignalBlocker blocker(cursor_);
        cursor_->setChecked(config.showCursor);
    }
}

void WirelessDisplayTabView::renderViewer() {
    viewerQR_->setImage(viewModel_.displayQRImage());
    // The QR view is hidden when the view model has no image, rather than showing a blank square.
    viewerQR_->setVisible(viewerQR_->hasImage());
    viewerURL_->setText(QString::fromStdString(viewModel_.displayViewerURLString()));
    // Moves the view to the start so the beginning of the address shows in the narrow field.
    viewerURL_->setCursorPosition(0);
    openViewer_->setVisible(viewModel_.isServerRunning());
}

void WirelessDisplayTabView::renderStats() {
    const auto& stats = viewModel_.displayStats();
    // The status box shows LIVE in the success colour while streaming and Idle in the secondary
    // text colour otherwise.
    status_->setText(viewModel_.isDisplayStreaming() ? texts_.text("LIVE", "YAYINDA") : texts_.text("Idle", "Beklemede"));
    status_->setStyleSheet(QStringLiteral("QLabel { font-family: \"DejaVu Sans Mono\", monospace; color: %1; }")
                               .arg(quorCSSColor(viewModel_.isDisplayStreaming() ? QuorGlassTokens::success()
                                                                                 : QuorGlassTokens::textSecondary())));
    fps_->setText(framesPerSecondText(stats.currentFPS));
    // The last frame's size in bytes, put in readable form by the shared byte formatter.
    lastFrame_->setText(QString::fromStdString(QuorByteFormatter::format(stats.lastFrameBytes)));
    framesSent_->setText(QString::number(stats.framesSent));
}

}  // namespace corvane
