/*
 * Builds the question shown before a link's command runs, and asks it in a non-blocking dialog
 * that reports the answer through a callback. question() maps the command kind to a sentence in
 * the person's language. ask() wraps that sentence in a self-deleting QMessageBox, marked so the
 * interaction monitor ignores input to it. The callback runs at most once, whether a button
 * answers or the dialog is destroyed first.
 */
#include "app/LinkURLConfirmation.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "app/LinkUserInteractionMonitor.hpp"
#include "kit/localization/QuorText.hpp"

namespace corvane::LinkURLConfirmation {

std::string question(const LinkURLCommand& command, QuorLanguage language) {
    using Kind = LinkURLCommand::Kind;
    switch (command.kind()) {
        case Kind::displayStart:
        case Kind::displayToggle:
            return quorText("A link asks Corvane to share this PC's screen on your network. Allow?",
                            "Bir bağlantı Corvane'dan bu PC'nin ekranını ağınızda paylaşmasını istiyor. İzin verilsin mi?",
                            language);
        case Kind::clipboardPush:
            return quorText("A link asks Corvane to send this PC's clipboard to your phones over the network. Allow?",
                            "Bir bağlantı Corvane'dan bu PC'nin panosunu ağ üzerinden telefonlarınıza göndermesini "
                            "istiyor. İzin verilsin mi?",
                            language);
        case Kind::clipboardPull:
            return quorText("A link asks Corvane to put the phone's latest clipboard text on this PC's clipboard. Allow?",
                            "Bir bağlantı Corvane'dan telefonun son pano metnini bu PC'nin panosuna koymasını istiyor. "
                            "İzin verilsin mi?",
                            language);
        case Kind::pair:
            return quorText("A link asks Corvane to start its server on your network and show the pairing code. Allow?",
                            "Bir bağlantı Corvane'dan sunucusunu ağınızda başlatmasını ve eşleştirme kodunu göstermesini "
                            "istiyor. İzin verilsin mi?",
                            language);
        // These kinds, and any kind not listed, fall through to the general question below.
        case Kind::open:
        case Kind::mirror:
        case Kind::displayStop: break;
    }
    return quorText("A link asks Corvane to run a command. Allow?",
                    "Bir bağlantı Corvane'dan bir komut çalıştırmasını istiyor. İzin verilsin mi?", language);
}

QMessageBox* ask(const LinkURLCommand& command, QuorLanguage language, std::function<void(bool)> answer) {
    auto* dialog = new QMessageBox(QMessageBox::Question, QStringLiteral("Corvane"),
                                   QString::fromStdString(question(command, language)));
    // Plain text, so the sentence is never read as rich-text markup.
    dialog->setTextFormat(Qt::PlainText);
    // The dialog deletes itself once closed, so the returned pointer must not be used after the
    // answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Marks the dialog so LinkUserInteractionMonitor does not count input on it as work in a
    // Corvane window.
    dialog->setProperty(LinkUserInteractionMonitor::questionWindowProperty, true);
    // The studio may be hidden when a link arrives: the question must not end up behind a browser.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* allow = dialog->addButton(QString::fromStdString(quorText("Allow", "İzin Ver", language)),
                                    QMessageBox::AcceptRole);
    auto* deny = dialog->addButton(QString::fromStdString(quorText("Don't Allow", "İzin Verme", language)),
                                   QMessageBox::RejectRole);
    // Deny is both the default and the escape button, so Enter or Escape without a choice answers
    // false.
    dialog->setDefaultButton(deny);
    dialog->setEscapeButton(deny);
    // Exactly one answer, whichever way the dialog ends.
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    // reply moves the callback out and nulls the shared slot before calling it, so a later reply,
    // such as the one from destruction after a click, does nothing.
    const auto reply = [pending](bool allowed) {
        if (!*pending) return;
        auto once = std::move(*pending);
        *pending = nullptr;
        once(allowed);
    };
    // Only the allow button answers true; any other button answers false.
    QObject::connect(dialog, &QMessageBox::buttonClicked, dialog,
                     [reply, allow](QAbstractButton* button) { reply(button == allow); });
    // This connection has no context object, so it still fires while the dialog is being deleted
    // and answers false if no button answered first.
    QObject::connect(dialog, &QObject::destroyed, [reply] { reply(false); });
    // open() returns at once, and the answer arrives later through the callback.
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

}  // namespace corvane::LinkURLConfirmation
