/*
 * Tests Qt styling helpers: CSS colour strings that ignore the locale, symbol icons drawn in a
 * given colour, icon buttons with accessible names, labels that show markup as plain text, a toast
 * banner animating to the bottom of its host, a glass card styled regardless of its object name,
 * and a list of symbol names that must all be known.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "kit/ui/QuorElidedLabel.hpp"
#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorSymbol.hpp"
#include "kit/ui/QuorGlassCard.hpp"
#include "kit/ui/QuorToastBanner.hpp"

namespace corvane {
namespace {

TEST(QuorStyle, CSSColoursAreLocaleFree) {
    const QLocale previous;
    // The Turkish locale writes a comma as the decimal separator. The expected strings still use a
    // dot.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(quorCSSColor(QColor(102, 217, 239), 0.28), "rgba(102,217,239,0.280)");
    // The colour's own alpha is multiplied by the factor: 51/255 = 0.2, times 0.5 gives 0.100.
    EXPECT_EQ(quorCSSColor(QColor(255, 255, 255, 51), 0.5), "rgba(255,255,255,0.100)");
    // A factor above 1 is clamped to 1.000.
    EXPECT_EQ(quorCSSColor(QColor(0, 0, 0), 2.0), "rgba(0,0,0,1.000)");
    QLocale::setDefault(previous);
}

TEST(QuorStyle, SymbolsDrawInTheirColourAndUnknownNamesStillDraw) {
    // "no.such.symbol" must still paint red pixels, so an unknown name draws some glyph rather
    // than nothing.
    for (const char* name : {"arrow.clockwise", "wifi", "no.such.symbol"}) {
        const QImage image = QuorSymbol::icon(name, QColor(255, 0, 0)).pixmap(32, 32).toImage();
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                painted = pixel.alpha() > 128 && pixel.red() > 200 && pixel.green() < 60;
            }
        EXPECT_TRUE(painted) << name;
    }
    EXPECT_TRUE(QuorSymbol::isKnown("xmark.circle.fill"));
    EXPECT_FALSE(QuorSymbol::isKnown("no.such.symbol"));
}

TEST(QuorStyle, IconButtonsCarryAnAccessibleNameAndTooltip) {
    QPushButton* button = makeQuorIconButton("arrow.clockwise", "Refresh Android Devices");
    EXPECT_EQ(button->accessibleName(), "Refresh Android Devices");
    EXPECT_EQ(button->toolTip(), "Refresh Android Devices");
    EXPECT_EQ(button->property("quorButton").toString(), "glass");
    EXPECT_FALSE(button->icon().isNull());
    // The button has no parent, so the test deletes it.
    delete button;
}

// Names and texts come from phones: markup in them is shown as typed, never rendered.
TEST(QuorStyle, LabelsShowMarkupAsText) {
    const QString name = QStringLiteral("<img src=\"file:///etc/passwd\"><b>Ay\u015Fe</b>");
    std::unique_ptr<QLabel> plain(makeQuorLabel(name, QuorTextRole::caption));
    QuorElidedLabel elided(name, nullptr);
    for (const QLabel* label : {static_cast<const QLabel*>(plain.get()), static_cast<const QLabel*>(&elided)}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // An elided label may display shortened text, so its accessible name is compared when it
        // is set.
        EXPECT_EQ(label->accessibleName().isEmpty() ? label->text() : label->accessibleName(), name);
    }
}

TEST(QuorToastBanner, SlidesInAndOutAtTheBottomOfItsHost) {
    QWidget host;
    host.resize(800, 600);
    host.show();
    QuorToastBanner banner(&host);
    banner.showMessage("Copied", false);
    EXPECT_TRUE(banner.isPresented());
    // Waiting the animation length plus a 150 ms margin lets the entrance finish.
    QTest::qWait(QuorToastBanner::animationMilliseconds + 150);
    EXPECT_TRUE(banner.isVisible());
    // `bottom()` is inclusive, so adding 1 gives the edge. The banner rests `bottomPadding` above
    // the host's bottom.
    EXPECT_EQ(banner.geometry().bottom() + 1, host.height() - QuorToastBanner::bottomPadding);
    EXPECT_EQ(banner.message(), "Copied");
    // A second message replaces the first while the banner is shown and sets the error state.
    banner.showMessage("Failed", true);
    EXPECT_TRUE(banner.isError());
    banner.dismiss();
    QTest::qWait(QuorToastBanner::animationMilliseconds + 150);
    EXPECT_FALSE(banner.isVisible());
}

TEST(QuorToastBanner, AResizeDuringTheEntranceLeavesItAtTheNewBottom) {
    QWidget host;
    host.resize(300, 200);
    host.show();
    QuorToastBanner banner(&host);
    banner.showMessage("Copied", false);
    // Resizing during the entrance must still end at the new bottom, centred on the new width.
    host.resize(900, 700);
    QTest::qWait(QuorToastBanner::animationMilliseconds + 150);
    EXPECT_EQ(banner.geometry().bottom() + 1, host.height() - QuorToastBanner::bottomPadding);
    EXPECT_EQ(banner.geometry().center().x(), host.rect().center().x());
}

TEST(QuorGlassCard, KeepsItsLookUnderAnotherObjectName) {
    QWidget host;
    host.setStyleSheet(quorStyleSheet(QuorProductPalette::rovuVuzez().accentColor));
    host.resize(300, 200);
    auto* card = new QuorGlassCard(&host);
    card->setObjectName(QStringLiteral("apkDropCard"));
    card->setGeometry(50, 50, 200, 100);
    host.show();
    const QImage image = host.grab().toImage();
    // The card's centre pixel must differ from the host's corner, so its style still applies after
    // the object name is changed.
    EXPECT_NE(image.pixelColor(150, 100), image.pixelColor(10, 10));
}

TEST(QuorStyle, KeySymbolsAreAllKnown) {
    for (const char* name : {"house.fill", "chevron.backward", "square.on.square", "power", "speaker.plus.fill",
                             "speaker.minus.fill", "playpause.fill", "forward.fill", "backward.fill", "sun.max.fill"})
        EXPECT_TRUE(QuorSymbol::isKnown(name)) << name;
}

}  // namespace
}  // namespace corvane
