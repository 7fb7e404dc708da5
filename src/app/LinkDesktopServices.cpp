#include "app/LinkDesktopServices.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

namespace corvane::LinkDesktopServices {
namespace {

constexpr const char* notificationsService = "org.freedesktop.Notifications";

bool hasOwner(const QDBusConnection& bus, const char* service) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

void openWithXdgOpen(const std::filesystem::path& folder) {
    QProcess::startDetached("xdg-open", {QString::fromStdString(folder.string())});
}

}  // namespace

void postNotification(const MirroredNotification& notification) {
    auto bus = QDBusConnection::sessionBus();
    if (!hasOwner(bus, notificationsService)) return;
    const auto summary = QString::fromStdString(notification.appName + " \u00B7 " + notification.senderDevice);
    std::string body = notification.extractedOTP ? "[OTP: " + *notification.extractedOTP + "] " + notification.body
                                                 : notification.body;
    // Desktop notifications have no subtitle line: the phone's title leads the body.
    if (!notification.title.empty()) body = notification.title + "\n" + body;
    QVariantMap hints{{"desktop-entry", "corvane"},
                      {"sound-name", "message-new-instant"},
                      {"x-corvane-id", QString::fromStdString("com.halvenor.corvane.mirror." + notification.id.string())}};
    auto message = QDBusMessage::createMethodCall(notificationsService, "/org/freedesktop/Notifications",
                                                  notificationsService, "Notify");
    message << QString("Corvane") << 0u << QString("corvane") << summary << QString::fromStdString(body)
            << QStringList() << hints << -1;
    bus.asyncCall(message);
}

void revealPath(const std::filesystem::path& path, bool isFile) {
    if (!isFile) {
        openWithXdgOpen(path);
        return;
    }
    auto bus = QDBusConnection::sessionBus();
    if (hasOwner(bus, "org.freedesktop.FileManager1")) {
        auto message = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems");
        message << QStringList{QUrl::fromLocalFile(QString::fromStdString(path.string())).toString()} << QString();
        bus.asyncCall(message);
        return;
    }
    openWithXdgOpen(path.parent_path());
}

}  // namespace corvane::LinkDesktopServices
