/*
 * Declares a widget tab built from five cards (pairing, peers, clipboard, shared-file queue and
 * transfers), each made by its own build method, with render methods for the server state,
 * pairing, peers, shared files, transfers and drop target. It reads from a LinkStudioViewModel
 * held by reference and owns a CompanionQRUIState for the drop-hover flag plus a ViewTextBindings.
 * It keeps pointers to its child widgets, and every one starts null until something sets it.
 */
#pragma once

#include <QColor>
#include <QWidget>

#include "app/views/CompanionQRUIState.hpp"
#include "app/views/ViewTextBindings.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class LinkStudioViewModel;
class QRCodeImageView;
class QuorGlassCard;
class ViewRowList;
struct LinkFileTransferRecord;
struct LinkSharedFileItem;

// The companion tab: pairing phones by QR code or PIN, the peers, the clipboard bridge,
// the files offered to phones and the transfer log.
class CompanionQRTabView : public QWidget {
    Q_OBJECT

public:
    // The view model is taken by reference and stored that way, so it must outlive the tab.
    CompanionQRTabView(LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent = nullptr);

    // Returns the owned state object itself, not a copy, so callers can set the hover flag or
    // connect to its change signal.
    CompanionQRUIState& ui() { return ui_; }
    // The card that takes dropped files.
    QuorGlassCard* sharedFilesQueueCard() const { return queueCard_; }

    // "12.3 MB · SHA-256 0123456789ab…"
    static QString sharedFileDetail(const LinkSharedFileItem& file);
    // "Pixel 8 · 1.5 KB · SHA 01234567"
    static QString transferDetail(const LinkFileTransferRecord& record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPairingCard();
    QWidget* buildPeersCard();
    QWidget* buildClipboardCard();
    QWidget* buildQueueCard();
    QWidget* buildTransferCard();
    void chooseFiles();
    QWidget* makeSharedFileRow(const LinkSharedFileItem& file);
    QWidget* makeTransferRow(const LinkFileTransferRecord& record);
    void renderServerState();
    void renderPairing();
    void renderPeers();
    void renderSharedFiles();
    void renderTransfers();
    void renderDropTarget();

    // A reference member: the tab can never be pointed at another view model, and copy assignment
    // of the tab is not possible.
    LinkStudioViewModel& viewModel_;
    QColor accent_;
    CompanionQRUIState ui_;
    ViewTextBindings texts_;

    // Each child-widget pointer below defaults to null, so any code reading one before it is
    // assigned gets nullptr.
    QPushButton* serverButton_ = nullptr;
    QRCodeImageView* pairingQR_ = nullptr;
    QWidget* stoppedPlaceholder_ = nullptr;
    QLineEdit* pairingURL_ = nullptr;
    QLabel* pin_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QLabel* peerCount_ = nullptr;
    QLabel* noPeers_ = nullptr;
    ViewRowList* peerList_ = nullptr;
    QWidget* recentSection_ = nullptr;
    ViewRowList* recentList_ = nullptr;
    QuorGlassCard* queueCard_ = nullptr;
    QWidget* queueEmpty_ = nullptr;
    QWidget* queueScroll_ = nullptr;
    ViewRowList* queueList_ = nullptr;
    QLabel* noTransfers_ = nullptr;
    QWidget* transferScroll_ = nullptr;
    ViewRowList* transferList_ = nullptr;
};

}  // namespace corvane
