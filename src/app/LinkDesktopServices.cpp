/*
 * Reaches the desktop's own services over the session bus, with xdg-open as the fallback for
 * folders. postNotification first asks the notification server for its capabilities without
 * waiting, then sends Notify from the reply handler, using notificationBody to escape the text
 * when the server reads markup. revealPath asks the file manager service to select a file and
 * otherwise opens a folder with xdg-open. Each bus call checks first that the service has an owner
 * and returns quietly when it has none.
 */
#include "app/LinkDesktopServices.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

#include "kit/foundation/AppPaths.hpp"
#include "kit/process/QuorBinaryLocator.hpp"

namespace corvane::LinkDesktopServices {
namespace {

constexpr const char* notificationsService = "org.freedesktop.Notifications";

// True only when the bus is connected, the bus daemon's interface is reachable and the name has an
// owner. The registration check is a blocking bus call.
bool hasOwner(const QDBusConnection& bus, const char* service) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

// The tool is looked up through QuorBinaryLocator, which also searches the resources directory.
// When nothing is found, nothing opens and no error is reported. The started process is not waited
// for.
void openWithXdgOpen(const std::filesystem::path& folder) {
    const auto opener = QuorBinaryLocator::locate("xdg-open", apppaths::resourcesDirectory());
    if (opener)
        QProcess::startDetached(QString::fromStdString(opener->string()), {QString::fromStdString(folder.string())});
}

}  // namespace

// The escape makes tags show as text. For example "a<b & c" becomes "a&lt;b &amp; c" for a markup
// server and stays "a<b & c" otherwise. Quotes are left as they are.
std::string notificationBody(std::string_view text, bool serverReadsMarkup) {
    if (!serverReadsMarkup) return std::string(text);
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

void postNotification(const MirroredNotification& notification) {
    auto bus = QDBusConnection::sessionBus();
    // Without a notification server on the bus, the notification is dropped before any call is
    // made.
    if (!hasOwner(bus, notificationsService)) return;
    const auto path = QStringLiteral("/org/freedesktop/Notifications");
    // The watcher is parented to nothing and frees itself with deleteLater once the reply arrives.
    // The lambda captures the notification by value, so it outlives the caller's reference.
    auto* capabilities = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(notificationsService, path, notificationsService, "GetCapabilities")));
    QObject::connect(capabilities, &QDBusPendingCallWatcher::finished, capabilities, [notification, path](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // Turns the finished call into a typed reply. If there is an error or the type is wrong,
        // isValid() is false.
        const QDBusPendingReply<QStringList> reply = *call;
        // A server that does not answer is taken to read markup: escaping then shows too much, never too little.
        const bool readsMarkup = !reply.isValid() || reply.value().contains(QStringLiteral("body-markup"));
        // The summary reads "<app> · <device>", using a middle dot as the separator.
        const auto summary = QString::fromStdString(notification.appName + " \u00B7 " + notification.senderDevice);
        // An extracted code is put in front of the body. For example, the code 123456 and the body
        // "Your login" give "[OTP: 123456] Your login".
        std::string body = notification.extractedOTP ? "[OTP: " + *notification.extractedOTP + "] " + notification.body
                                                     : notification.body;
        // Desktop notifications have no subtitle line: the phone's title leads the body.
        if (!notification.title.empty()) body = notification.title + "\n" + body;
        // No image or sound file of the phone's: only Corvane's own entry and a theme sound.
        QVariantMap hints{
            {"desktop-entry", "corvane"},
            {"sound-name", "message-new-instant"},
            {"x-corvane-id", QString::fromStdString("com.halvenor.corvane.mirror." + notification.id.string())}};
        // The Notify arguments, in order: application name, replaces-id 0 (a new notification),
        // icon name, summary, body, no actions, hints, and timeout -1 (the server's default).
        auto message = QDBusMessage::createMethodCall(notificationsService, path, notificationsService, "Notify");
        message << QString("Corvane") << 0u << QString("corvane") << summary
                << QString::fromStdString(notificationBody(body, readsMarkup)) << QStringList() << hints << -1;
        // A fresh session bus handle is used here because the lambda does not hold the outer one.
        // The reply is not awaited.
        QDBusConnection::sessionBus().asyncCall(message);
    });
}

void revealPath(const std::filesystem::path& path, bool isFile) {
    // A folder needs no selection, so it is opened directly with xdg-open.
    if (!isFile) {
        openWithXdgOpen(path);
        return;
    }
    auto bus = QDBusConnection::sessionBus();
    if (hasOwner(bus, "org.freedesktop.FileManager1")) {
        auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems");
        // ShowItems takes a list of file URLs and a startup id. The id is left empty here.
        message << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()} << QString();
        bus.asyncCall(message);
        return;
    }
    // With no file manager service, the file's folder is opened instead, and the file itself is
    // not selected.
    openWithXdgOpen(path.parent_path());
}

}  // namespace corvane::LinkDesktopServices
