// Mirrored phone notifications on the desktop: what a notification server on a private
// session bus receives.
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "StudioTestSupport.hpp"
#include "app/LinkDesktopServices.hpp"
#include "kit/suite/PrivateSessionBus.hpp"

namespace corvane {
namespace {

// With markup (true) only &, < and > are escaped, while double quotes stay as they are. Without
// markup the text comes back unchanged, and that includes the empty string.
TEST(LinkDesktopServices, BodiesForMarkupServersShowThePhonesTextAsWritten) {
    struct Row {
        const char* text;
        const char* forMarkup;
    };
    // Entities that are already there get their & escaped again, so &amp; shows as written;
    // newlines and multi-byte UTF-8 pass through untouched.
    const Row rows[] = {
        {"plain words", "plain words"},
        {"<b>SECURITY ALERT</b>", "&lt;b&gt;SECURITY ALERT&lt;/b&gt;"},
        {"<a href=\"https://evil.example\">tap</a>", "&lt;a href=\"https://evil.example\"&gt;tap&lt;/a&gt;"},
        {"<img src=\"file:///home/x.png\"/>", "&lt;img src=\"file:///home/x.png\"/&gt;"},
        {"Tom & Jerry &amp; &#60;", "Tom &amp; Jerry &amp;amp; &amp;#60;"},
        {"1 < 2 > 0\nnext line", "1 &lt; 2 &gt; 0\nnext line"},
        {"\xC3\x87ok g\xC3\xBCzel", "\xC3\x87ok g\xC3\xBCzel"},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LinkDesktopServices::notificationBody(row.text, true), row.forMarkup) << row.text;
        EXPECT_EQ(LinkDesktopServices::notificationBody(row.text, false), row.text) << row.text;
    }
}

// A notification server that records what it is asked to show.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    // The connection has a name of its own, so the destructor disconnects exactly this one and no
    // other connection to the bus.
    static constexpr const char* connectionName = "fake-notification-server";

    explicit FakeNotificationServer(const std::string& address)
        : connection_(QDBusConnection::connectToBus(QString::fromStdString(address), connectionName)) {
        // The object is registered before the well-known name is claimed, so any call that arrives
        // once the name is visible finds a handler.
        connection_.registerVirtualObject("/org/freedesktop/Notifications", this);
        registered_ = connection_.registerService("org.freedesktop.Notifications");
    }
    ~FakeNotificationServer() override {
        connection_.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus(connectionName);
    }

    // False when the Notifications name could not be claimed on the private bus.
    bool isUp() const { return registered_; }
    void announce(QStringList capabilities) {
        // Shares its mutex with handleMessage, which answers the bus calls. The capabilities and
        // the recorded list are therefore only touched under the lock.
        std::lock_guard guard(lock_);
        capabilities_ = std::move(capabilities);
    }
    std::vector<QList<QVariant>> notifications() const {
        std::lock_guard guard(lock_);
        // Returns a copy, so the caller can read it while new notifications keep arriving.
        return notifications_;
    }

    // No introspection data is given; the server answers only the two calls handled below.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard guard(lock_);
        if (message.member() == "GetCapabilities") {
            // Answers with whatever announce() set last. That answer decides whether the client
            // sends an escaped body or the plain one.
            connection.send(message.createReply(QVariant(capabilities_)));
        } else if (message.member() == "Notify") {
            notifications_.push_back(message.arguments());
            // The reply to Notify is an id, here the notification's 1-based position in the list.
            connection.send(message.createReply(QVariant(static_cast<uint>(notifications_.size()))));
        } else {
            // Returning false leaves every other call unhandled.
            return false;
        }
        return true;
    }

private:
    QDBusConnection connection_;
    bool registered_ = false;
    mutable std::mutex lock_;
    QStringList capabilities_;
    std::vector<QList<QVariant>> notifications_;
};

// A paired phone's notification carries tags, a link and an image: a server that reads
// markup gets them escaped, one that does not gets the text as it is; no image, sound
// file or action of the phone's reaches either.
TEST(LinkDesktopServices, NotificationServersGetThePhonesTextNeverItsMarkup) {
    const testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
    FakeNotificationServer server(bus.address());
    ASSERT_TRUE(server.isUp());
    const MirroredNotification notification(
        Uuid::random(), "Mail", "<b style=\"color:red\">SECURITY ALERT</b>",
        "<a href=\"https://evil.example\">Verify</a> <img src=\"file:///tmp/logo.png\"/> & more", "Pixel",
        std::chrono::system_clock::now());
    struct Row {
        QStringList capabilities;
        const char* body;
    };
    const Row rows[] = {
        {{"body", "body-markup", "body-hyperlinks", "body-images", "actions"},
         "&lt;b style=\"color:red\"&gt;SECURITY ALERT&lt;/b&gt;\n&lt;a href=\"https://evil.example\"&gt;Verify&lt;/a&gt; "
         "&lt;img src=\"file:///tmp/logo.png\"/&gt; &amp; more"},
        {{"body"},
         "<b style=\"color:red\">SECURITY ALERT</b>\n<a href=\"https://evil.example\">Verify</a> <img "
         "src=\"file:///tmp/logo.png\"/> & more"},
    };
    std::size_t sent = 0;
    // Each row adds one notification, so `sent` is the count the server must reach before the
    // newest one is read.
    for (const auto& row : rows) {
        server.announce(row.capabilities);
        LinkDesktopServices::postNotification(notification);
        ++sent;
        ASSERT_TRUE(testing::waitUntil([&] { return server.notifications().size() == sent; }));
        const auto arguments = server.notifications().back();
        // A Notify call carries eight arguments under the freedesktop notification spec: index 3
        // is the summary, 4 the body, 5 the actions and 6 the hints.
        ASSERT_EQ(arguments.size(), 8);
        // The summary joins the app name and the device name with a middle dot.
        EXPECT_EQ(arguments[3].toString(), QString::fromUtf8("Mail \u00B7 Pixel"));
        // Title and text form one body joined by a newline. It is escaped only in the first row,
        // whose server announces body-markup.
        EXPECT_EQ(arguments[4].toString().toStdString(), row.body);
        EXPECT_TRUE(arguments[5].toStringList().isEmpty()) << "no actions";
        const auto hints = qdbus_cast<QVariantMap>(arguments[6]);
        // These three hint keys, in the sorted order of QVariantMap, are the only ones sent; there
        // is no image hint among them.
        EXPECT_EQ(hints.keys(), (QStringList{"desktop-entry", "sound-name", "x-corvane-id"}));
    }
}

}  // namespace
}  // namespace corvane
