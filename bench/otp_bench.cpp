// One-time-code extraction over a realistic mix of 1,000 notification texts:
// English and Turkish, bank and login messages with codes, and chat, shopping,
// calendar and news notifications without. Reports texts per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/models/OTPExtractor.hpp"

namespace {

using corvane::OTPExtractor::extract;

// Each digit is rng() % 10, so the result depends only on the generator's state.
std::string digits(std::mt19937& rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + rng() % 10));
    return out;
}

// The fixed seed gives the same 1,000 texts, in the same order, on every run.
std::vector<std::string> notificationMix() {
    // "#" stands for the code (6 digits, or 4 to 8 where the template says so in its use below).
    const std::vector<std::string> withCode = {
        "Your verification code is #. Do not share it with anyone.",
        "# is your login code for Acme. It expires in 10 minutes.",
        "G-# is your Google verification code.",
        "Your one-time passcode: # (valid for 5 minutes)",
        "Doğrulama kodunuz: #. Bu kodu kimseyle paylaşmayınız.",
        "Garanti BBVA: 1.250,00 TL tutarındaki işleminiz için tek kullanımlık şifreniz #.",
        "Giriş kodunuz # olarak oluşturuldu. Güvenliğiniz için paylaşmayınız.",
        "Akbank: İnternet şubesi giriş şifreniz #",
        "Use # to sign in to your account",
        "Your Uber code: #. Never share this code.",
        "[Bank] Authorize payment of $42.99 at Store with code #",
        "Onay kodu: # - 2024 yılı kampanyası için geçerlidir.",
    };
    // These still hold digit runs (an order number, amounts, times, dates, a phone number), so the
    // extractor sees numbers that are not codes.
    const std::vector<std::string> withoutCode = {
        "Ayşe: Akşam 7'de buluşalım mı? Yer olarak Kadıköy iyi olur.",
        "Your order #4839201 has shipped and will arrive on Monday, 14 December.",
        "Meeting with the design team moved to 15:30 in room 204.",
        "Payment of 1,250.00 USD received from Jordan. Balance: 8,431.20 USD",
        "Hesabınıza 2.500 TL yatırıldı. Güncel bakiye: 12.430,55 TL",
        "Mehmet: Yarın sabah 09:00'da ofiste olurum, görüşürüz.",
        "Breaking: Parliament passes the 2025 budget after a 12-hour debate",
        "Your package from Trendyol is out for delivery. Tracking: TR-88213-4412",
        "Battery at 15%. Connect your charger.",
        "Reminder: Dentist appointment tomorrow at 10:45",
        "Liked your photo: \U0001F468\u200D\U0001F469\u200D\U0001F467 Family day at the beach 2024",
        "Spotify: New episode of your favourite podcast is out now — 54 minutes",
        "Call me back on 0532 555 12 34 when you can",
        "Fatura tutarınız 349,90 TL. Son ödeme tarihi 28.12.2026",
    };
    std::mt19937 rng(20261213);
    std::vector<std::string> texts;
    texts.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        // Roughly a third of mirrored notifications carry a code.
        if (rng() % 3 == 0) {
            // Draws happen in a fixed order (share, template, length, digits), so changing one
            // shifts every later text.
            std::string text = withCode[rng() % withCode.size()];
            // One code in four gets 4 + (0 to 4) digits, so rng() % 5 == 3 gives 7 digits; the
            // others get 6.
            const int length = rng() % 4 == 0 ? 4 + static_cast<int>(rng() % 5) : 6;
            // Only the first '#' is replaced; "Your order #4839201" sits in the code-free list, so
            // it is never touched.
            text.replace(text.find('#'), 1, digits(rng, length));
            texts.push_back(std::move(text));
        } else {
            texts.push_back(withoutCode[rng() % withoutCode.size()]);
        }
    }
    return texts;
}

void BM_OTPExtract(benchmark::State& state) {
    // Built before the timed loop so generating the texts is not measured.
    const auto texts = notificationMix();
    std::size_t codes = 0;
    for (auto _ : state) {
        for (const auto& text : texts) {
            auto code = extract(text);
            // Counts across every iteration; the counter below divides by iterations to give codes
            // found per pass of 1,000 texts.
            codes += code.has_value();
            benchmark::DoNotOptimize(code);
        }
    }
    // One item per text, so the rate reads as texts per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
    state.counters["codes_per_1000"] =
        benchmark::Counter(static_cast<double>(codes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OTPExtract)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
