// The portal page as the server renders it: host name escaping, the PIN box's
// starting state, and the names the page's script and the phone protocol rely on.
// The pages' behaviour in a browser is covered by the tests under tests/web.

#include <gtest/gtest.h>

#include <string>

#include "core/companion/LinkWebPortalHTML.hpp"

namespace corvane {
namespace {

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// The host name mixes an apostrophe, double quotes, the three markup characters and a brace
// placeholder. The expected escaping turns quotes, <, & and > into entities but leaves the
// apostrophe and the braces as they are. Because {{AUTH_DISPLAY}} survives verbatim in all four
// places, a placeholder inside the host name is never substituted.
TEST(LinkWebPortalHTMLTest, PortalInsertsTheEscapedHostNameInItsFourPlaces) {
    const std::string page = LinkWebPortalHTML::renderCompanionPortal(R"~(Ayşe's "Desk" <&> {{AUTH_DISPLAY}})~", true);
    const std::string escaped = "Ayşe's &quot;Desk&quot; &lt;&amp;&gt; {{AUTH_DISPLAY}}";
    EXPECT_NE(page.find("<title>Corvane — " + escaped + "</title>"), std::string::npos);
    EXPECT_NE(page.find("Corvane &middot; " + escaped + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("placeholder=\"Type or paste text to send straight to " + escaped + "...\""), std::string::npos);
    EXPECT_NE(page.find("Tap or drop photos &amp; files to send to " + escaped), std::string::npos);
    // Exactly four matches fix the number of insertion points. A template change that adds or
    // drops one must update this count along with the four lookups above.
    EXPECT_EQ(occurrences(page, escaped), 4u);
    // The raw characters may not appear anywhere, so no insertion point bypasses the escaping.
    EXPECT_EQ(page.find("<&>"), std::string::npos);
    // Every {{HOST}} in the template must have been replaced; a leftover one would show as literal
    // braces in the browser.
    EXPECT_EQ(page.find("{{HOST}}"), std::string::npos);
}

// The boolean picks the PIN box's starting class: true gives show-block and false gives show-none.
// It is a class rather than a style attribute because the policy test below forbids style
// attributes.
TEST(LinkWebPortalHTMLTest, PinBoxStartsVisibleOnlyWhenCredentialsAreNeeded) {
    EXPECT_NE(LinkWebPortalHTML::renderCompanionPortal("Desk", true).find(R"~(id="authBox" class="show-block")~"),
              std::string::npos);
    EXPECT_NE(LinkWebPortalHTML::renderCompanionPortal("Desk", false).find(R"~(id="authBox" class="show-none")~"),
              std::string::npos);
}

// Each fragment must appear verbatim. The list covers the colour variables, the element ids and
// data-action/data-arg pairs, the API paths, the X-Corvane-* header names, the storage keys, the
// 150 MiB upload cap, the 2600 and the 5-second status refresh. Renaming any of them on one side
// only breaks the match with the server or the script.
TEST(LinkWebPortalHTMLTest, PortalCarriesEveryElementTextHandlerAndColour) {
    const std::string page = LinkWebPortalHTML::renderCompanionPortal("Desk", true);
    for (const char* piece : {
             "--bg1:#1F4A5C", "--bg2:#153445", "--bg3:#0C1F2B", "--accent:#66D9EF", "--ok:#3EE6A8", "--warn:#FFB84D",
             "--err:#FF647C", "--card:rgba(255,255,255,.075)", "--border:rgba(255,255,255,.15)", "max-width:720px",
             R"~(id="connDot" class="dot")~", R"~(id="connStatus">Connecting to local PC bridge...)~",
             R"~(id="displayLink" href="/display">Wireless Display &rarr;)~", R"~(id="pinInput")~", R"~(maxlength="6")~",
             R"~(placeholder="Enter 6-digit Pairing PIN shown on PC")~", R"~(data-action="applyPIN">Pair<)~",
             "Bidirectional Clipboard Sync", R"~(id="clipBox" rows="3")~", R"~(data-action="pushClipboard">Push to PC &uarr;<)~",
             R"~(data-action="pullClipboard">Pull from PC &darr;<)~", R"~(data-action="copyLocalClip">Copy Box<)~",
             "Phone-as-Remote Control", R"~(data-action="sendRemote" data-arg="prevTrack">&#9198; Prev<)~",
             R"~(data-action="sendRemote" data-arg="playPause">&#9199; Play / Pause<)~", R"~(data-action="sendRemote" data-arg="nextTrack">&#9197; Next<)~",
             R"~(data-action="sendRemote" data-arg="volumeDown">&#128265; Vol &minus;<)~",
             R"~(data-action="sendRemote" data-arg="volumeMute">&#128263; Mute<)~", R"~(data-action="sendRemote" data-arg="volumeUp">&#128266; Vol +<)~",
             R"~(data-action="sendRemote" data-arg="slidePrev">&larr; Prev Slide<)~", R"~(data-action="sendRemote" data-arg="slideNext">Next Slide &rarr;<)~",
             "Notification &amp; SMS Mirror to PC", R"~(id="notifApp" type="text" placeholder="App (e.g. Messages, Bank)" value="Phone")~",
             R"~(id="notifTitle" type="text" placeholder="Sender / Title")~",
             R"~(id="notifBody" rows="3" placeholder="Message or OTP verification text...")~",
             R"~(data-action="sendNotification">Mirror Notification to PC<)~", "Auto-detects 4&ndash;8 digit OTP codes",
             "Drag-Drop File Bridge (SHA-256)", R"~(id="dropZone")~",
             "Saved to ~/Downloads/Corvane with automatic SHA-256 verification", R"~(id="fileInput" type="file" multiple hidden)~",
             R"~(id="uploadLog")~", "Download Queue from PC", R"~(data-action="loadShares">Refresh<)~",
             R"~(id="sharesList">No files queued from PC yet.<)~", R"~(id="toast")~", "corvane_token", "corvane_pin",
             "'/api/v1/status'", "'/api/v1/events'", "'/api/v1/clipboard'", "'/api/v1/remote'", "'/api/v1/notifications'",
             "'/api/v1/shares'", "'/api/v1/download/'", "'/api/v1/upload'", "X-Corvane-Device", "X-Corvane-Token",
             "X-Corvane-PIN", "X-Corvane-Filename", "X-Corvane-Sender", "X-Corvane-SHA256", "150*1024*1024", "2600",
             "setTimeout(refreshStatus,5000)"}) {
        // Streaming the fragment makes a failure name the piece that is missing.
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
    }
    // The share list is built from server data: no markup may come from it.
    EXPECT_EQ(page.find("innerHTML"), std::string::npos);
    // Texts a person reads name this computer "PC".
    EXPECT_EQ(page.find("Mac"), std::string::npos);
}

TEST(LinkWebPortalHTMLTest, ViewerBarLetsTheTitleGiveWayOnNarrowScreens) {
    const std::string page = LinkWebPortalHTML::renderDisplayViewer("Desk");
    EXPECT_NE(page.find("max-width:calc(100vw - 16px)"), std::string::npos);
    EXPECT_NE(page.find("text-overflow:ellipsis"), std::string::npos);
    EXPECT_EQ(page.find("Mac"), std::string::npos);
}

// contentSecurityPolicy adds one sha256 source per inline script or style block it finds. Here
// there is one script and there are two styles, so script-src carries one hash and style-src
// carries two. The other directives are fixed text.
TEST(LinkWebPortalHTMLTest, PolicyAllowsExactlyThePagesOwnScriptsAndStyles) {
    EXPECT_EQ(LinkWebPortalHTML::contentSecurityPolicy("<style>a{color:red}</style><p>x</p><script>alert(1)</script>"
                                                       "<style>b{}</style>"),
              "default-src 'none'; script-src 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='; style-src 'sha256-6hWWMOcF+mJesSJGYhmK2lkIIEw9Xc5XKGLPVzh8yxs=' 'sha256-7yqHVAesot11p6HczDsgKRipvI5UPgs97z80zNXlans='; "
              "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    // With no script or style block, both directives become 'none' and the rest stays the same.
    EXPECT_EQ(LinkWebPortalHTML::contentSecurityPolicy("<p>plain</p>"),
              "default-src 'none'; script-src 'none'; style-src 'none'; "
              "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    // Whatever the host name, the pages' scripts and styles are those of the templates.
    const std::string host = "<script>{{HOST}}</script><style>";
    EXPECT_EQ(LinkWebPortalHTML::contentSecurityPolicy(LinkWebPortalHTML::renderCompanionPortal(host, true)),
              LinkWebPortalHTML::portalContentSecurityPolicy());
    EXPECT_EQ(LinkWebPortalHTML::contentSecurityPolicy(LinkWebPortalHTML::renderDisplayViewer(host)),
              LinkWebPortalHTML::displayViewerContentSecurityPolicy());
    // Handlers and style attributes in the markup would be blocked by the policy.
    for (const auto& page : {LinkWebPortalHTML::renderCompanionPortal("Desk", false), LinkWebPortalHTML::renderDisplayViewer("Desk")}) {
        EXPECT_EQ(page.find(" onclick="), std::string::npos);
        EXPECT_EQ(page.find(" style=\""), std::string::npos);
    }
}

}  // namespace
}  // namespace corvane
