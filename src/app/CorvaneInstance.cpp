/*
 * Keeps one Corvane process per session. claim first tries to own the session-bus name and
 * installs the adaptor that passes org.freedesktop.Application calls to the handlers. Without a
 * bus, it takes a lock file and listens on a local socket whose folder must be private. forward is
 * the later process's side: a blocking D-Bus Activate or Open call, or newline-separated URLs
 * written to the socket. The listener reads each connection only once the sender disconnects.
 * problem_ records why the socket folder was refused.
 */
#include "app/CorvaneInstance.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

#include <cerrno>

#include "kit/localization/QuorText.hpp"
#include "kit/suite/SuiteFiles.hpp"

namespace corvane {
namespace {

// The largest hand-over a second process may send over the socket.
constexpr qint64 maxHandOverBytes = 4 * 1024 * 1024;

}  // namespace

// org.freedesktop.Application on the instance's object path.
class CorvaneApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // The adaptor takes the instance as its QObject parent, so it is deleted along with the
    // instance.
    CorvaneApplicationAdaptor(CorvaneInstance* instance) : QDBusAbstractAdaptor(instance), instance_(instance) {}

public slots:
    void Activate(const QVariantMap&) { instance_->handleActivate(); }
    void Open(const QStringList& uris, const QVariantMap&) { instance_->handleOpen(uris); }
    // Platform data and action parameters are ignored; only the action name reaches the handler.
    void ActivateAction(const QString& name, const QVariantList&, const QVariantMap&) {
        instance_->handleActivateAction(name);
    }

private:
    CorvaneInstance* instance_;
};

CorvaneInstance::CorvaneInstance(QString socketPath, QObject* parent) : QObject(parent), socketPath_(std::move(socketPath)) {
    // When a socket path is given, socketFolder_ stays empty and socketFolderIsPrivate accepts it
    // without checks.
    if (socketPath_.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const bool privateRuntime = !runtime.isEmpty() && suitefiles::isPrivateDirectory(runtime.toStdString());
        socketFolder_ = privateRuntime ? runtime
                                       : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                                             "/corvane-instance";
        socketPath_ = socketFolder_ + "/corvane-studio.socket";
    }
}

bool CorvaneInstance::socketFolderIsPrivate() const {
    if (socketFolder_.isEmpty()) return true;
    const std::filesystem::path folder = socketFolder_.toStdString();
    struct stat info {};
    // lstat does not follow links, so a symlink in place counts as existing and is left to the
    // privacy check. Only ENOENT leads to creating the folder.
    if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT) {
        if (const auto error = suitefiles::makePrivateDirectory(folder)) {
            problem_ = QString::fromStdString(
                quorText("Corvane could not make the folder " + folder.string() + ": " + error.message(),
                         folder.string() + " klasörü oluşturulamadı: " + error.message()));
            return false;
        }
    }
    // problem_ is mutable because forward, a const method, also reaches this check.
    if (suitefiles::isPrivateDirectory(folder)) return true;
    problem_ = QString::fromStdString(
        quorText("The folder " + folder.string() +
                     " is not private to you (it must be yours, with mode 0700), so Corvane does not use it to "
                     "receive links. Remove it, or if it is yours run: chmod 700 " + folder.string(),
                 folder.string() +
                     " klasörü yalnızca size ait değil (sizin olmalı ve izinleri 0700 olmalı); Corvane bağlantıları "
                     "almak için onu kullanmıyor. Klasörü silin ya da sizinse şunu çalıştırın: chmod 700 " +
                     folder.string()));
    return false;
}

CorvaneInstance::~CorvaneInstance() {
    // Only a process whose claim won on the bus unregisters the name and object.
    if (onBus_) {
        auto bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(busName);
    }
}

bool CorvaneInstance::claim(Handlers handlers) {
    handlers_ = std::move(handlers);
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* interface = bus.interface();
        // With no queueing and no replacement, registration fails at once when another process
        // holds the name. claim then returns false and does not fall back to the socket.
        const auto reply = interface->registerService(busName, QDBusConnectionInterface::DontQueueService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) return false;
        new CorvaneApplicationAdaptor(this);
        bus.registerObject(objectPath, this);
        onBus_ = true;
        return true;
    }
    return claimSocket();
}

bool CorvaneInstance::claimSocket() {
    if (!socketFolderIsPrivate()) return false;
    // The lock decides who is first (a lock of a process that died is taken over);
    // the socket path itself is replaced on listening, so it cannot decide.
    lock_ = std::make_unique<QLockFile>(socketPath_ + ".lock");
    // tryLock(0) does not wait, so a lock held by a live process means another instance is
    // primary.
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return false;
    }
    // Removes a leftover socket file so that listen does not fail on an address already in use.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) return false;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        // Each connection is read only when its peer disconnects. Until then, readyRead aborts any
        // connection whose buffered data exceeds the limit.
        while (auto* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { readConnection(socket); });
            connect(socket, &QLocalSocket::readyRead, this, [socket] {
                if (socket->bytesAvailable() > maxHandOverBytes) socket->abort();
            });
        }
    });
    return true;
}

void CorvaneInstance::readConnection(QLocalSocket* socket) {
    // One URL per line; no line at all is an activation.
    const QByteArray bytes = socket->readAll();
    // deleteLater is used because this runs inside the socket's own disconnected signal.
    socket->deleteLater();
    // An oversized hand-over is dropped entirely, and no activation happens.
    if (bytes.size() > maxHandOverBytes) return;
    QStringList urls;
    // Empty lines are skipped and carriage returns are kept. For example, "a\n\nb" gives ["a",
    // "b"], and "\n" gives no URLs, which is treated as an activation.
    for (const auto& line : bytes.split('\n'))
        if (!line.isEmpty()) urls.push_back(QString::fromUtf8(line));
    if (urls.isEmpty())
        handleActivate();
    else
        handleOpen(urls);
}

bool CorvaneInstance::forward(const QStringList& urls) const {
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // An empty list becomes Activate with a platform-data map; otherwise the call is Open with
        // the URLs and a map. It blocks for up to ten seconds, and only a normal reply counts as
        // success.
        auto message = QDBusMessage::createMethodCall(busName, objectPath, interfaceName, urls.isEmpty() ? "Activate" : "Open");
        if (urls.isEmpty())
            message << QVariantMap();
        else
            message << urls << QVariantMap();
        const auto reply = bus.call(message, QDBus::Block, 10'000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    if (!socketFolderIsPrivate()) return false;
    QLocalSocket socket;
    // The first instance may still be on its way to listening.
    for (int attempt = 0; attempt < 50; ++attempt) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(2000)) break;
        QThread::msleep(100);
    }
    if (socket.state() != QLocalSocket::ConnectedState) return false;
    QByteArray bytes;
    for (const auto& url : urls) {
        // A line break inside one URL would split it in two.
        if (url.contains('\n') || url.contains('\r')) continue;
        bytes += url.toUtf8() + '\n';
    }
    socket.write(bytes);
    if (!socket.waitForBytesWritten(5000)) return false;
    // Disconnecting is what makes the receiving side read the connection.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
    return true;
}

void CorvaneInstance::handleActivate() {
    // An unset handler drops the call silently; the same holds for open and activateAction.
    if (handlers_.activate) handlers_.activate();
}

void CorvaneInstance::handleOpen(const QStringList& urls) {
    if (handlers_.open) handlers_.open(urls);
}

void CorvaneInstance::handleActivateAction(const QString& action) {
    if (handlers_.activateAction) handlers_.activateAction(action);
}

}  // namespace corvane

#include "CorvaneInstance.moc"
