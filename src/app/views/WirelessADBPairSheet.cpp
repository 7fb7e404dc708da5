/*
 * Builds a modal dialog with two cards, one for pairing (address and code) and one for connecting
 * (address). Every field edit runs `updateButtons`, which copies all three texts into `ui_` and
 * enables each action only when its fields are non-blank. The button handlers read `ui_`, call the
 * view model and close the sheet. All ways of closing meet in `done`, which calls `onDismiss_` at
 * most once.
 */
#include "app/views/WirelessADBPairSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LinkStudioViewModel.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {

WirelessADBPairSheet::WirelessADBPairSheet(LinkStudioViewModel& viewModel, std::function<void()> onDismiss,
                                           const QColor& accent, QWidget* parent)
    : QDialog(parent), viewModel_(viewModel), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("WirelessADBPairSheet"));
    setModal(true);
    // Texts are picked once, in the language current when the sheet is built; nothing here redraws
    // them later.
    setWindowTitle(text("Wireless ADB Pairing & Connect", "Kablosuz ADB Eşleştirme ve Bağlantı"));
    // The shared style sheet for the accent is followed by a rule giving the dialog itself the top
    // ground colour.
    setStyleSheet(quorStyleSheet(accent) + QStringLiteral("QDialog { background: %1; }")
                                                .arg(quorCSSColor(QuorGlassTokens::groundTop())));
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 20);
    layout->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(makeQuorSymbolLabel("wifi.circle.fill", accent, 20, this));
    // The headline reuses the window title set just above, so the title must be set first.
    titleRow->addWidget(makeQuorLabel(windowTitle(), QuorTextRole::headline, this), 1);
    auto* close = makeQuorIconButton("xmark.circle.fill", text("Close", "Kapat"), this, QuorButtonKind::plain,
                                     QuorGlassTokens::textSecondary());
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &WirelessADBPairSheet::dismiss);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    // Each call appends a titled card with a wrapping caption hint to the main layout in call
    // order, so the pair card sits above the connect card.
    const auto section = [this, layout](const QString& title, const QString& hint) {
        auto* card = new QuorGlassCard(this);
        card->setTitle(title);
        auto* hintLabel = makeQuorLabel(hint, QuorTextRole::caption, card);
        hintLabel->setWordWrap(true);
        card->body()->addWidget(hintLabel);
        layout->addWidget(card);
        return card;
    };
    // Every field uses its placeholder also as its accessible name and re-runs `updateButtons` on
    // each edit, so `ui_` and the enabled states follow typing.
    const auto field = [this](const QString& placeholder, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(placeholder);
        edit->setObjectName(QString::fromLatin1(name));
        connect(edit, &QLineEdit::textChanged, this, &WirelessADBPairSheet::updateButtons);
        return edit;
    };

    auto* pairCard = section(text("1. Android 11+ Wireless Debugging Pair (`adb pair`)",
                                  "1. Android 11+ Kablosuz Hata Ayıklama Eşleştirme (`adb pair`)"),
                             text("On Android: Developer Options → Wireless debugging → Pair device with pairing code.",
                                  "Android'de: Geliştirici Seçenekleri → Kablosuz hata ayıklama → Eşleştirme kodu ile "
                                  "cihaz eşleştir."));
    // The placeholders show the expected host:port form; the text is passed on as typed, trimmed
    // only at its ends.
    pairAddress_ = field(QStringLiteral("192.168.1.42:37123"), "pairAddressField");
    pairingCode_ = field(text("6-digit code", "6 haneli kod"), "pairingCodeField");
    pairButton_ = makeQuorButton(QuorButtonKind::primary, {}, text("Pair", "Eşleştir"), pairCard);
    pairButton_->setObjectName(QStringLiteral("pairButton"));
    auto* pairRow = new QHBoxLayout;
    pairRow->addWidget(pairAddress_, 3);
    pairRow->addWidget(pairingCode_, 2);
    pairRow->addWidget(pairButton_);
    pairCard->body()->addLayout(pairRow);
    connect(pairButton_, &QPushButton::clicked, this, [this] {
        // Pairing also passes the connect address, trimmed, which may be empty.
        viewModel_.pairWirelessADB(ui_.pairAddress.trimmed().toStdString(), ui_.pairingCode.trimmed().toStdString(),
                                   ui_.connectAddress.trimmed().toStdString());
        dismiss();
    });

    auto* connectCard = section(text("2. Direct Connect (`adb connect <ip:port>`)",
                                     "2. Doğrudan Bağlan (`adb connect <ip:port>`)"),
                                text("Enter the IP address & port shown on the Wireless debugging screen (or port 5555 "
                                     "after TCP/IP switch).",
                                     "Kablosuz hata ayıklama ekranında görünen IP:Port adresini girin (veya TCP/IP "
                                     "geçişi sonrası 5555)."));
    connectAddress_ = field(QStringLiteral("192.168.1.42:5555"), "connectAddressField");
    connectButton_ = makeQuorButton(QuorButtonKind::primary, {}, text("Connect", "Bağlan"), connectCard);
    connectButton_->setObjectName(QStringLiteral("connectButton"));
    auto* connectRow = new QHBoxLayout;
    connectRow->addWidget(connectAddress_, 1);
    connectRow->addWidget(connectButton_);
    connectCard->body()->addLayout(connectRow);
    connect(connectButton_, &QPushButton::clicked, this, [this] {
        viewModel_.connectWirelessADB(ui_.connectAddress.trimmed().toStdString());
        dismiss();
    });

    // Runs once before any edit, so both buttons start disabled while the fields are empty.
    updateButtons();
    pairAddress_->setFocus();
}

QString WirelessADBPairSheet::text(std::string_view en, std::string_view tr) const {
    return quorUIText(en, tr, viewModel_.language());
}

void WirelessADBPairSheet::updateButtons() {
    ui_.pairAddress = pairAddress_->text();
    ui_.pairingCode = pairingCode_->text();
    ui_.connectAddress = connectAddress_->text();
    // Whitespace-only input counts as empty: "  " trims to nothing and keeps the button off.
    pairButton_->setEnabled(!ui_.pairAddress.trimmed().isEmpty() && !ui_.pairingCode.trimmed().isEmpty());
    connectButton_->setEnabled(!ui_.connectAddress.trimmed().isEmpty());
}

void WirelessADBPairSheet::dismiss() { done(QDialog::Rejected); }

void WirelessADBPairSheet::done(int result) {
    // The base class hides the dialog and sets the result first; the flag then makes the callback
    // fire once even if `done` runs again, for example through a button followed by another close.
    QDialog::done(result);
    // Escape, the window's close button and the sheet's own buttons all end here.
    if (dismissed_) return;
    dismissed_ = true;
    if (onDismiss_) onDismiss_();
}

}  // namespace corvane
