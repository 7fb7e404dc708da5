// Per-frame CPU of the display pipeline stages on a synthetic terminal screen
// (dense dark text on a light background, what makes JPEG work hardest) in a
// 1920x1080 frame, scaled to 1600x900 and encoded at quality 0.72.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/display/CursorImage.hpp"
#include "core/display/FrameScaler.hpp"
#include "core/display/JpegEncoder.hpp"

namespace {

using namespace corvane;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Holds a 1920x1080 buffer of four bytes per pixel and a BgraImage over it; bytes is declared
// first so it exists before image takes its data pointer.
struct Screen {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 4);
    BgraImage image{bytes.data(), kWidth, kHeight, kWidth * 4};

    // A terminal-like screen: 6x13 cells, each one of 64 fixed 5x10 glyph bitmaps.
    Screen() {
        // A fixed seed gives the same 64 glyphs on every run, so results compare across runs.
        std::mt19937 random(7);
        std::vector<std::uint64_t> glyphs(64);
        for (auto& glyph : glyphs) glyph = (std::uint64_t{random()} << 32 | random()) & random();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int cellX = x % 6;
                const int cellY = y % 13;
                // Multiplying the mixed cell index by 2654435761 and keeping bits 26 to 31 picks
                // one of 64 glyphs; the cell at row 0, column 0 gives 0, so glyph 0.
                const std::uint32_t cell = static_cast<std::uint32_t>((y / 13) * 977 + (x / 6) * 131);
                const std::uint64_t glyph = glyphs[(cell * 2654435761U >> 26) & 63];
                // Only the top-left 5x10 of each 6x13 cell can be ink, which leaves one column and
                // three rows of spacing per cell.
                const bool ink = cellX < 5 && cellY < 10 && (glyph >> (cellY * 5 + cellX) & 1);
                const std::uint8_t value = ink ? 30 : 235;
                std::uint8_t* p = image.row(y) + x * 4;
                p[0] = p[1] = p[2] = value;
                p[3] = 0;
            }
        }
    }
};

// Built once on first use, so filling the frame stays out of the timing of BM_Scale and BM_Encode.
const Screen& screen() {
    static const Screen instance;
    return instance;
}

void BM_Scale(benchmark::State& state) {
    FrameScaler scaler;
    for (auto _ : state) benchmark::DoNotOptimize(scaler.scale(screen().image, 1600, 900).pixels);
}
BENCHMARK(BM_Scale)->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
    FrameScaler scaler;
    // Scaled once outside the loop so only encoding is timed.
    const BgraImage scaled = scaler.scale(screen().image, 1600, 900);
    JpegEncoder encoder;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = encoder.encode(scaled, 0.72)->size();
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_CursorScaleEncode(benchmark::State& state) {
    // Its own Screen, since compositeOnto writes into the frame before each scale and encode.
    Screen frame;
    CursorImage cursor;
    cursor.width = cursor.height = 24;
    cursor.pixels.assign(24 * 24, 0xFF000000);
    FrameScaler scaler;
    JpegEncoder encoder;
    for (auto _ : state) {
        cursor.compositeOnto(frame.image, 700, 400);
        benchmark::DoNotOptimize(encoder.encode(scaler.scale(frame.image, 1600, 900), 0.72)->size());
    }
}
BENCHMARK(BM_CursorScaleEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
