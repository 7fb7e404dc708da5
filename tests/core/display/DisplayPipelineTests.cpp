// The pure parts of the display pipeline: output sizes, JPEG quality, cursor
// drawing, scaling, frame pacing, display records and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "JpegImage.hpp"
#include "core/display/CursorImage.hpp"
#include "core/display/DisplayTargets.hpp"
#include "core/display/FramePacing.hpp"
#include "core/display/FrameScaler.hpp"
#include "core/display/JpegEncoder.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"

namespace corvane {
namespace {

using testing::colourNear;
using testing::JpegImage;

// A BGRX picture kept alive with its view.
struct TestPicture {
    // The byte buffer that `image` points into, so a copy of a TestPicture would keep a view onto
    // the original's bytes rather than its own; the vector must also never be resized once `image`
    // is set.
    std::vector<std::uint8_t> bytes;
    BgraImage image;

    // The size is widened to size_t before multiplying, so width × height × 4 is not computed in
    // int. Rows are packed with a stride of width × 4, and the fill gives every byte a defined
    // value.
    TestPicture(int width, int height, std::uint32_t rgb) : bytes(static_cast<std::size_t>(width) * height * 4) {
        image = BgraImage{bytes.data(), width, height, width * 4};
        fill(0, 0, width, height, rgb);
    }
    // Takes `rgb` as 0xRRGGBB and stores it in BGRX order: blue, green, red, then a zero X byte.
    // For example, 0xD02020 becomes the bytes 20 20 D0 00. Nothing is bounds-checked, so the
    // rectangle must lie inside the image.
    void fill(int x0, int y0, int width, int height, std::uint32_t rgb) {
        for (int y = y0; y < y0 + height; ++y) {
            for (int x = x0; x < x0 + width; ++x) {
                std::uint8_t* p = image.row(y) + x * 4;
                p[0] = rgb & 0xFF;
                p[1] = (rgb >> 8) & 0xFF;
                p[2] = (rgb >> 16) & 0xFF;
                p[3] = 0;
            }
        }
    }
    // The inverse of fill for one pixel: it rebuilds 0xRRGGBB from bytes 2, 1 and 0 and ignores
    // the X byte.
    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = image.row(y) + x * 4;
        return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
};

// The source size and width limit, followed by the expected output width and height.
struct ScaleCase {
    int sourceWidth, sourceHeight, maxWidth, width, height;
};

// Taken together, the cases require even sizes of at least 2 and a width within the limit, with
// the aspect kept when scaling down. For example, 1920x1080 at a limit of 1600 scales by
// 1600/1920, which gives 1600x900. For 1000x1, the half-pixel height is raised to 2.
TEST(ScaledDimensions, FollowTheWidthLimitWithEvenSizes) {
    const ScaleCase cases[] = {
        {2880, 1800, 1600, 1600, 1000},  // scaled down, aspect kept
        {1512, 982, 1600, 1512, 982},    // narrower than the limit: unscaled
        {1920, 1080, 1600, 1600, 900},
        {1601, 901, 4000, 1600, 900},    // unscaled, odd sizes rounded down to even
        {1921, 1081, 1920, 1920, 1080},
        {1, 1, 1600, 2, 2},              // degenerate sources become 2 × 2
        {1, 7, 1600, 2, 6},
        {1, 1, 1, 2, 2},
        {1000, 1, 500, 500, 2},
        {3, 5, 100, 2, 4},
        {1920, 1080, 0, 2, 2},           // no usable limit still gives a valid size
    };
    for (const ScaleCase& c : cases) {
        const auto [width, height] =
            WirelessDisplayStreamService::scaledDimensions(c.sourceWidth, c.sourceHeight, c.maxWidth);
        // All cases run in one test, so each message names the case that failed.
        EXPECT_EQ(width, c.width) << c.sourceWidth << "x" << c.sourceHeight << " limit " << c.maxWidth;
        EXPECT_EQ(height, c.height) << c.sourceWidth << "x" << c.sourceHeight << " limit " << c.maxWidth;
    }
}

// Quality from 0 to 1 becomes a percentage clamped to 25...95. 0.724 gives 72.4, which becomes 72.
// Negative input and NaN both end at the floor of 25.
TEST(JpegQuality, IsClampedAndRoundedToAPercentage) {
    const std::pair<double, int> cases[] = {
        {0.1, 25}, {0.25, 25}, {0.5, 50}, {0.72, 72}, {0.724, 72}, {0.95, 95}, {1.0, 95}, {-3, 25},
        {std::numeric_limits<double>::quiet_NaN(), 25},
    };
    for (const auto& [quality, percent] : cases) EXPECT_EQ(JpegEncoder::qualityPercent(quality), percent) << quality;
}

// Each picture is 0xD02020 on its left half and 0x2040E0 on its right. 33x17 and 1x1 exercise
// sizes that do not fill whole blocks, and for those only the decoded size is checked.
TEST(EncodeJPEG, ProducesADecodableImageOfTheSamePixels) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{64, 32}, {33, 17}, {1, 1}}) {
        TestPicture picture(width, height, 0xD02020);
        // Starting at width / 2 and spanning width - width / 2 covers the odd column: for width
        // 33, columns 16 to 32.
        picture.fill(width / 2, 0, width - width / 2, height, 0x2040E0);
        const auto jpeg = WirelessDisplayStreamService::encodeJPEG(picture.image, 0.9);
        ASSERT_TRUE(jpeg) << width << "x" << height;
        const auto decoded = JpegImage::decode(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, width);
        EXPECT_EQ(decoded->height, height);
        // At width 64 the samples land at x = 8 and x = 56, well clear of the colour edge at x =
        // 32. In narrower pictures they would come too close to it.
        if (width >= 32) {
            EXPECT_TRUE(colourNear(decoded->pixel(width / 8, height / 2), 0xD02020));
            EXPECT_TRUE(colourNear(decoded->pixel(width - width / 8, height / 2), 0x2040E0));
        }
    }
}

// The X byte takes whichever position is not red, green or blue. Positions 0 to 3 sum to 6, so it
// sits at 6 minus the three. For xrgb that is 6 - (1 + 2 + 3) = 0, and for bgrx it is 6 - 3 = 3.
TEST(JpegEncoder, EncodesEveryPixelOrderToTheSameColours) {
    // 0xRRGGBB in each order's bytes; the fourth byte is filled with noise that must not show.
    struct Case {
        PixelOrder order;
        int red, green, blue;  // byte positions
    };
    const Case cases[] = {
        {PixelOrder::bgrx, 2, 1, 0}, {PixelOrder::rgbx, 0, 1, 2}, {PixelOrder::xrgb, 1, 2, 3}, {PixelOrder::xbgr, 3, 2, 1}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(64 * 32 * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            // i / 4 is the pixel index, and modulo 64 it is the column, so the left half is
            // columns 0 to 31.
            const bool left = (i / 4) % 64 < 32;
            const std::uint32_t rgb = left ? 0xD02020 : 0x2040E0;
            // i * 7 truncated to a byte differs from pixel to pixel. If the encoder read this byte
            // as a channel, the sampled colours would drift from the expected ones.
            bytes[i + (6 - c.red - c.green - c.blue)] = static_cast<std::uint8_t>(i * 7);
            bytes[i + c.red] = (rgb >> 16) & 0xFF;
            bytes[i + c.green] = (rgb >> 8) & 0xFF;
            bytes[i + c.blue] = rgb & 0xFF;
        }
        JpegEncoder encoder;
        const auto jpeg = encoder.encode(BgraImage{bytes.data(), 64, 32, 64 * 4}, 0.9, c.order);
        ASSERT_TRUE(jpeg) << static_cast<int>(c.order);
        const auto decoded = JpegImage::decode(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(colourNear(decoded->pixel(8, 16), 0xD02020)) << static_cast<int>(c.order) << std::hex << " "
                                                                 << decoded->pixel(8, 16);
        EXPECT_TRUE(colourNear(decoded->pixel(56, 16), 0x2040E0)) << static_cast<int>(c.order) << std::hex << " "
                                                                  << decoded->pixel(56, 16);
    }
}

// The staircase of changing colours makes the output depend on the quality setting. The two equal
// pairs show clamping at both ends, and the unequal pair shows the quality is actually applied.
TEST(EncodeJPEG, ClampsTheQualityIntoItsRange) {
    TestPicture picture(48, 48, 0x808080);
    // Column i is filled from row i down to the bottom, each column with its own colour, giving a
    // triangle below the diagonal.
    for (int i = 0; i < 48; ++i) picture.fill(i, i, 1, 48 - i, 0x10F0A0 + static_cast<std::uint32_t>(i * 3));
    const auto encode = [&](double quality) { return *WirelessDisplayStreamService::encodeJPEG(picture.image, quality); };
    EXPECT_EQ(encode(0.1), encode(0.25));
    EXPECT_EQ(encode(1.0), encode(0.95));
    EXPECT_NE(encode(0.5), encode(0.25));
}

TEST(EncodeJPEG, GivesNothingForAnEmptyImage) {
    // A default BgraImage has no pixels, and encoding it yields an empty optional instead of a
    // JPEG.
    EXPECT_FALSE(WirelessDisplayStreamService::encodeJPEG(BgraImage{}, 0.7));
}

// The second result starts at the same address as the first, so an encode result only stays valid
// until the next encode on the same encoder.
TEST(JpegEncoder, ReusesItsBufferForFramesOfTheSameSize) {
    TestPicture picture(40, 20, 0x336699);
    JpegEncoder encoder;
    const auto first = encoder.encode(picture.image, 0.7);
    ASSERT_TRUE(first);
    const std::uint8_t* buffer = first->data();
    // Half the picture turns white, so the second frame compresses differently while keeping the
    // same size, and the buffer is still reused.
    picture.fill(0, 0, 20, 20, 0xFFFFFF);
    const auto second = encoder.encode(picture.image, 0.7);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->data(), buffer);
}

TEST(CursorImage, BlendsPremultipliedPixelsAndClipsToTheImage) {
    TestPicture picture(4, 4, 0x000000);
    picture.fill(0, 0, 4, 4, 0x808080);
    CursorImage cursor;
    cursor.width = 2;
    cursor.height = 2;
    // opaque red, transparent, half-transparent white (premultiplied), opaque blue
    cursor.pixels = {0xFFFF0000, 0x00000000, 0x80808080, 0xFF0000FF};

    // The cursor's top-left lands at (1, 1), and its pixels are taken row by row: index 0 at
    // (1,1), 1 at (2,1), 2 at (1,2) and 3 at (2,2).
    cursor.compositeOnto(picture.image, 1, 1);
    EXPECT_EQ(picture.at(1, 1), 0xFF0000U);
    // The fully transparent pixel leaves the grey beneath unchanged.
    EXPECT_EQ(picture.at(2, 1), 0x808080U);
    EXPECT_EQ(picture.at(1, 2), 0xC0C0C0U);  // 0x80 + 0x80 × 127/255
    EXPECT_EQ(picture.at(2, 2), 0x0000FFU);
    EXPECT_EQ(picture.at(0, 0), 0x808080U);

    // Partly outside on every side: only the overlap is drawn, nothing outside is touched.
    for (const auto& [left, top] : std::vector<std::pair<int, int>>{{-1, -1}, {3, 3}, {-1, 3}, {3, -1}, {-5, 9}}) {
        TestPicture clipped(4, 4, 0x808080);
        cursor.compositeOnto(clipped.image, left, top);
        int changed = 0;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) changed += clipped.at(x, y) != 0x808080U;
        }
        EXPECT_LE(changed, 1) << left << "," << top;
    }
}

// Going from 9x5 to 8x4 only drops the odd last column and row, so scale returns a view onto the
// same bytes with the smaller size instead of a copy.
TEST(FrameScaler, CropsAnOddEdgeWithoutCopyingAndScalesOtherwise) {
    TestPicture picture(9, 5, 0x000000);
    picture.fill(0, 0, 4, 5, 0xFFFFFF);
    FrameScaler scaler;
    const BgraImage cropped = scaler.scale(picture.image, 8, 4);
    EXPECT_EQ(cropped.pixels, picture.image.pixels);
    EXPECT_EQ(cropped.width, 8);
    EXPECT_EQ(cropped.height, 4);

    TestPicture halves(8, 4, 0x000000);
    halves.fill(0, 0, 4, 4, 0xFFFFFF);
    // Halving 8x4 to 4x2 needs a real resample into the scaler's own pixels.
    const BgraImage scaled = scaler.scale(halves.image, 4, 2);
    ASSERT_EQ(scaled.width, 4);
    ASSERT_EQ(scaled.height, 2);
    // row(y)[x * 4] is the blue byte of pixel x. Pixel 0 lies in the white half and pixel 3 in the
    // black half.
    EXPECT_EQ(scaled.row(0)[0], 0xFF);  // white half stays white
    EXPECT_EQ(scaled.row(1)[3 * 4], 0x00);  // black half stays black
}

// The live interval is one second divided by the rate, and a rate below 1 acts as 1. Screenshots
// are capped at 30 per second, so 60 gives 1/30 s, while -4 gives one second.
TEST(FramePacing, LiveRunsAtTheTargetRateAndScreenshotsAtMostThirty) {
    using namespace std::chrono;
    using framepacing::liveInterval;
    using framepacing::screenshotInterval;
    // Expected values come from whole nanoseconds with truncating division, e.g. 1'000'000'000 /
    // 60 = 16'666'666 ns, so the implementation must round the same way.
    const auto perSecond = [](int n) { return duration_cast<framepacing::Clock::duration>(nanoseconds(1'000'000'000 / n)); };
    EXPECT_EQ(liveInterval(60), perSecond(60));
    EXPECT_EQ(liveInterval(30), perSecond(30));
    EXPECT_EQ(liveInterval(15), perSecond(15));
    EXPECT_EQ(liveInterval(1), seconds(1));
    EXPECT_EQ(liveInterval(0), seconds(1));
    EXPECT_EQ(screenshotInterval(60), perSecond(30));
    EXPECT_EQ(screenshotInterval(15), perSecond(15));
    EXPECT_EQ(screenshotInterval(1), seconds(1));
    EXPECT_EQ(screenshotInterval(-4), seconds(1));
}

TEST(FramePacing, AnAbsurdStoredFrameRateStillGivesAUsableInterval) {
    // Stored settings reach the service unchecked; a rate above 10^9 must not make the interval zero,
    // which the tick arithmetic divides by.
    const framepacing::Clock::duration interval = framepacing::liveInterval(std::numeric_limits<int>::max());
    EXPECT_GT(interval, framepacing::Clock::duration::zero());
    const framepacing::Clock::time_point start{};
    // The next tick must lie strictly after the given time, which a zero interval could not
    // satisfy.
    EXPECT_GT(framepacing::nextLiveTick(start, interval, start + std::chrono::milliseconds(1)),
              start + std::chrono::milliseconds(1));
}

// nextLiveTick gives the first start + k × interval strictly after the time passed in. At 3 ms
// that is 10, at 55 ms it is 60, and at exactly 60 ms it is 70, because a tick equal to now
// already counts as passed.
TEST(FramePacing, DropsTicksMissedWhileBusyInsteadOfCatchingUp) {
    using namespace std::chrono;
    const framepacing::Clock::time_point start{};
    const auto interval = milliseconds(10);
    EXPECT_EQ(framepacing::nextLiveTick(start, interval, start + milliseconds(3)), start + milliseconds(10));
    // Busy for 55 ms: the ticks at 10...50 are gone, the next one is at 60.
    EXPECT_EQ(framepacing::nextLiveTick(start, interval, start + milliseconds(55)), start + milliseconds(60));
    EXPECT_EQ(framepacing::nextLiveTick(start, interval, start + milliseconds(60)), start + milliseconds(70));
}

// Monitors are numbered 1, 2, ... in list order and titled "Display N (W×H)". The primary gets the
// suffix " · Main", and each ID comes from monitorID of the monitor's name.
TEST(DisplayTargets, NumberAndTitleMonitorsWithThePrimaryAsMain) {
    const std::vector<MonitorGeometry> monitors = {
        {"DP-1", {0, 0, 2560, 1440}, false},
        {"HDMI-1", {2560, 0, 1920, 1080}, true},
    };
    const auto displays = displaytargets::fromMonitors(monitors);
    ASSERT_EQ(displays.size(), 2U);
    EXPECT_EQ(displays[0], (DisplayTargetInfo{displaytargets::monitorID("DP-1"), 2560, 1440,
                                              "Display 1 (2560\u00D71440)", false}));
    EXPECT_EQ(displays[1], (DisplayTargetInfo{displaytargets::monitorID("HDMI-1"), 1920, 1080,
                                              "Display 2 (1920\u00D71080) \u00B7 Main", true}));

    // With no primary, the first monitor is treated as the main one. An empty list gives no
    // displays.
    const auto noPrimary = displaytargets::fromMonitors({{"A", {0, 0, 800, 600}, false}, {"B", {800, 0, 800, 600}, false}});
    EXPECT_TRUE(noPrimary[0].isMain);
    EXPECT_FALSE(noPrimary[1].isMain);
    EXPECT_EQ(noPrimary[0].title, "Display 1 (800\u00D7600) \u00B7 Main");
    EXPECT_TRUE(displaytargets::fromMonitors({}).empty());
}

// The ID depends only on the name, so a saved choice keeps matching the same monitor.
TEST(DisplayTargets, IdentifyMonitorsByTheirNameAcrossRuns) {
    EXPECT_EQ(displaytargets::monitorID(""), 2166136261U);  // FNV-1a offset basis
    EXPECT_EQ(displaytargets::monitorID("a"), 0xE40C292CU);
    EXPECT_EQ(displaytargets::monitorID("HDMI-1"), displaytargets::monitorID("HDMI-1"));
    EXPECT_NE(displaytargets::monitorID("HDMI-1"), displaytargets::monitorID("HDMI-2"));
}

// choose returns an index. It picks the selected ID if it is present, otherwise the main display,
// otherwise the first one, and an empty list gives no index.
TEST(DisplayTargets, ChooseTheSelectedThenTheMainThenTheFirstDisplay) {
    const std::vector<DisplayTargetInfo> displays = {
        {10, 800, 600, "Display 1", false}, {20, 800, 600, "Display 2", true}, {30, 800, 600, "Display 3", false}};
    const std::vector<DisplayTargetInfo> withoutMain = {{10, 800, 600, "Display 1", false},
                                                        {30, 800, 600, "Display 2", false}};
    struct Case {
        // A reference is enough, since both lists outlive the cases array.
        const std::vector<DisplayTargetInfo>& displays;
        std::optional<std::uint32_t> selected;
        std::optional<std::size_t> chosen;
    };
    const std::vector<DisplayTargetInfo> none;
    const Case cases[] = {
        {displays, 30, 2},             // the selected one
        {displays, std::nullopt, 1},   // nothing selected: the main one
        {displays, 99, 1},             // no longer attached: the main one
        {withoutMain, 99, 0},          // and without a main one, the first
        {none, 10, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(displaytargets::choose(c.displays, c.selected), c.chosen);
}

// captureStartFailed passes its message through unchanged in both languages, and what() always
// returns the English text.
TEST(WirelessDisplayError, DescribesEachCaseInBothLanguages) {
    struct Case {
        WirelessDisplayError error;
        const char* en;
        const char* tr;
    };
    const Case cases[] = {
        {WirelessDisplayError::captureStartFailed("Stream failed"), "Stream failed", "Stream failed"},
        {WirelessDisplayError::permissionDenied(),
         "Screen capture needs access to an X11 display (DISPLAY is not set or not reachable).",
         "Ekran yakalama bir X11 ekranına erişim gerektirir (DISPLAY ayarlı değil veya erişilemiyor)."},
        {WirelessDisplayError::noDisplayAvailable(), "No captureable display was found.",
         "Yakalanabilir bir ekran bulunamadı."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorDescription(QuorLanguage::en), c.en);
        EXPECT_EQ(c.error.errorDescription(QuorLanguage::tr), c.tr);
        EXPECT_STREQ(c.error.what(), c.en);
    }
}

}  // namespace
}  // namespace corvane
