/*
 * Declares a Qt widget that holds a reference to a LinkStudioViewModel, an accent colour and text
 * bindings, and keeps pointers to its controls, each starting null. Private builders each return
 * one card widget. Render methods take no arguments and are declared for streaming, displays,
 * settings, viewer, stats and permission. Two static helpers turn a quality into percentage text
 * and a frame rate into one-decimal text.
 */
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <string_view>

#include "app/views/ViewTextBindings.hpp"

class QButtonGroup;
class QGridLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace corvane {

class LinkStudioViewModel;
class QRCodeImageView;
class QuorGlassCard;

// The display tab: streams a screen of this PC to a tablet or phone browser.
class WirelessDisplayTabView : public QWidget {
    Q_OBJECT

public:
    WirelessDisplayTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent = nullptr);

    // The quality slider runs over these steps: 0.40, 0.45, ... 0.95.
    static constexpr double minimumQuality = 0.40;
    static constexpr double qualityStep = 0.05;
    // Positions 0 to 10 map to minimumQuality + position × qualityStep, so position 10 gives 0.40
    // + 0.50 = 0.95; these three values must change together to keep that top value.
    static constexpr int qualitySteps = 11;
    // "72%": the quality as a rounded percentage.
    static QString qualityPercentText(double quality);
    // "12.5": one decimal, whatever the locale.
    static QString framesPerSecondText(double fps);

    QuorGlassCard* permissionCard() const { return permissionCard_; }

private:
    QWidget* buildPermissionCard();
    QWidget* buildStreamCard();
    QWidget* buildViewerCard();
    QWidget* buildTelemetryCard();
    QLabel* addStatBox(QGridLayout* grid, int row, int column, std::string_view en, std::string_view tr);
    void renderStreaming();
    void renderDisplays();
    void renderSettings();
    void renderViewer();
    void renderStats();
    void renderPermission();

    // A reference, so the view model must outlive this widget.
    LinkStudioViewModel& viewModel_;
    QColor accent_;
    ViewTextBindings texts_;

    QuorGlassCard* permissionCard_ = nullptr;
    QLabel* permissionText_ = nullptr;
    QPushButton* streamButton_ = nullptr;
    QComboBox* displayPicker_ = nullptr;
    QButtonGroup* fpsGroup_ = nullptr;
    QComboBox* widthPicker_ = nullptr;
    QSlider* quality_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QCheckBox* cursor_ = nullptr;
    QRCodeImageView* viewerQR_ = nullptr;
    QLineEdit* viewerURL_ = nullptr;
    QPushButton* openViewer_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* fps_ = nullptr;
    QLabel* lastFrame_ = nullptr;
    QLabel* framesSent_ = nullptr;
};

}  // namespace corvane
