#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace corvane {

// One running Corvane per session. The first process owns the session-bus name
// "com.halvenor.corvane" and answers org.freedesktop.Application; without a
// session bus it listens on a local socket in a folder only the user can enter
// ($XDG_RUNTIME_DIR, else a folder of its own in the user's cache folder): whoever
// could plant the lock and socket would receive the links. A later process hands
// its URLs (in order) to the first one and ends.
class CorvaneInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* busName = "com.halvenor.corvane";
    static constexpr const char* objectPath = "/com/halvenor/corvane";
    static constexpr const char* interfaceName = "org.freedesktop.Application";

    struct Handlers {
        std::function<void()> activate;
        std::function<void(const QStringList& urls)> open;
        std::function<void(const QString& action)> activateAction;
    };

    // `socketPath` empty: corvane-studio.socket in $XDG_RUNTIME_DIR when that is the
    // user's own with mode 0700, else in $XDG_CACHE_HOME/corvane-instance (~/.cache/...),
    // made 0700 when missing.
    explicit CorvaneInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~CorvaneInstance() override;

    // Becomes the primary instance: true when this process now answers. False when
    // another instance runs already (then hand over with `forward`).
    bool claim(Handlers handlers);
    // Hands the URLs (none: an activation) to the running instance; true once it took them.
    bool forward(const QStringList& urls) const;
    // Why neither `claim` nor `forward` used the socket: its folder exists but is not
    // the user's own with mode 0700 (or cannot be made). Empty otherwise.
    const QString& problem() const { return problem_; }
    // Where the socket is when there is no session bus.
    const QString& socketPath() const { return socketPath_; }
    bool usesSessionBus() const { return onBus_; }

    // org.freedesktop.Application, called by the adaptor.
    void handleActivate();
    void handleOpen(const QStringList& urls);
    void handleActivateAction(const QString& action);

private:
    bool claimSocket();
    // Makes the socket's folder when missing; false (and `problem_`) when it is not private.
    bool socketFolderIsPrivate() const;
    void readConnection(class QLocalSocket* socket);

    QString socketPath_;
    QString socketFolder_;  // checked before use; empty for a given socket path
    mutable QString problem_;
    Handlers handlers_;
    bool onBus_ = false;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace corvane
