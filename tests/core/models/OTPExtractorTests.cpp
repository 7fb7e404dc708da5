/*
 * Checks OTPExtractor::extract, which picks a one-time code out of notification text or returns
 * nullopt. The tables fix the order of its rules: a G-prefixed code wins at once, and a split
 * three-plus-three code needs a keyword. Bare numbers are scored by length and by nearness to a
 * keyword, and years, amounts and numbers with certain neighbours are dropped. Each Case carries a
 * reason that is printed on failure next to the text. The last tests cover invalid UTF-8 and
 * concurrent calls.
 */
#include "core/models/OTPExtractor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace {

struct Case {
    const char* why;
    std::string text;
    std::optional<std::string> code;
};

void expectCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(OTPExtractor::extract(c.text), c.code) << c.why << "\n  text: " << c.text;
    }
}

const std::nullopt_t none = std::nullopt;

TEST(OTPExtractor, EmptyTextsHaveNoCode) {
    // The second row mixes tabs, newlines and non-ASCII spaces, all of which must count as white
    // space.
    expectCases({
        {"empty", "", none},
        {"white space only", " \t\n\u00a0\u3000 ", none},
        {"no digits", "Your verification code has expired", none},
    });
}

TEST(OTPExtractor, PrefixedCodesWinAtOnce) {
    // A prefixed code is a G or g, then a hyphen or space, then four to eight digits, standing as
    // a whole word. The underscore row shows that an underscore after the digits breaks the word
    // boundary.
    expectCases({
        {"G and hyphen", "G-482913 is your Google verification code.", "482913"},
        {"lower-case g after space", "Use g-48213 now", "48213"},
        {"G and space, eight digits", "Account G 12345678", "12345678"},
        {"four digits suffice", "G-4821", "4821"},
        {"wins over a keyword-near six-digit code", "Your code 111111 or G-2222", "2222"},
        {"nine digits are not a prefixed code", "G-123456789", none},
        {"G inside a word is not a prefix", "XG-482913", none},
        {"underscore is a word character, no boundary", "G-4821_x", none},
    });
}

TEST(OTPExtractor, SplitCodesNeedAKeyword) {
    // A split code is three digits, a space or hyphen, and three more digits, and it is taken only
    // with a keyword. A digit right after the second group, or a letter right before the first,
    // blocks the split. In the 123 4567 row, the four-digit run is still taken as a plain
    // candidate.
    expectCases({
        {"space separated at the end", "Your verification code is 123 456", "123456"},
        {"hyphen in brackets", "Kodunuz: (482-913).", "482913"},
        {"after a colon", "Code:123-456, valid 5 minutes", "123456"},
        {"square bracket", "Your login code [123 456]", "123456"},
        {"at the start of the text", "123 456 is your code", "123456"},
        {"wins over a later six-digit number", "Your login code is 123-456, not 987654", "123456"},
        {"followed by more digits: no split, plain candidate instead", "code 123 4567", "4567"},
        {"no keyword: no split", "Call 555 123 now", none},
        {"preceded by a letter: no split", "code a123 456", none},
    });
}

TEST(OTPExtractor, WithoutKeywordOnlyShortTextsWithSixDigits) {
    const std::string forty = "Use 123456 to continue with your account";
    ASSERT_EQ(forty.size(), 40u);
    // A family emoji is one character but eight UTF-16 code units.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // The family emoji counts as one character. So 1 + 1 + 38 = 40 is accepted, and 1 + 2 + 38 =
    // 41 is rejected.
    const std::string thirtyEight = " Use 123456 to continue with your acco";
    ASSERT_EQ(thirtyEight.size(), 38u);
    // Without a keyword, only a six-digit number counts, and only in a text of at most forty
    // characters after trimming. Four or eight digits are not enough.
    expectCases({
        {"forty characters", forty, "123456"},
        {"forty-one characters", forty + "s", none},
        {"trimmed before counting", "  \n" + forty + "\n ", "123456"},
        {"characters, not code units: 40", family + "x" + thirtyEight, "123456"},
        {"characters, not code units: 41", family + "xy" + thirtyEight, none},
        {"four digits without keyword", "Your number 4821", none},
        {"eight digits without keyword", "Ref 12345678", none},
    });
}

TEST(OTPExtractor, YearsAreNotCodesUnlessLabelled) {
    // Four-digit numbers from 1990 to 2039 are read as years and skipped unless a label such as
    // PIN:, Code: or kod: sits right before them. 1989 and 2040 fall outside that range and stay
    // codes.
    expectCases({
        {"year skipped, six-digit code taken", "Your verification code for 2024 is 583920", "583920"},
        {"lone year with a keyword", "Verification code 2024", none},
        {"PIN: right before the year", "PIN: 2024", "2024"},
        {"label in any case", "Your Code:2024", "2024"},
        {"kod: label", "Giriş kod: 1999", "1999"},
        {"range starts at 1990", "code 1989", "1989"},
        {"range ends at 2039", "code 2040", "2040"},
        {"1990 is a year", "code 1990", none},
        {"2039 is a year", "code 2039", none},
        {"label further than eight code units away", "code: is 2024", none},
    });
}

TEST(OTPExtractor, AmountsAreNotCodes) {
    // An amount is marked by a currency word or code next to the number, a currency sign directly
    // before it, or a decimal part after a dot or comma. A currency word further away has no
    // effect.
    expectCases({
        {"currency after, with space", "Your code is 4500 TL", none},
        {"currency after, no space, lower case", "code 4500tl", none},
        {"USD after", "verify 1234 usd", none},
        {"currency word 'try' after", "Your code 4821 try again", none},
        {"currency before, with space", "Kod: TL 4500", none},
        {"currency code before", "code USD 1234", none},
        {"euro sign directly before", "code €4821", none},
        {"lira sign directly before", "code ₺4821", none},
        {"dollar sign directly before", "code $4821", none},
        {"decimal price", "code 1234.56", none},
        {"decimal comma price", "kod 1234,50", none},
        {"currency far away does not matter", "code 4821 then later 5 tl", "4821"},
    });
}

TEST(OTPExtractor, NeighbouringCharactersRuleOutNumbers) {
    // Runs of more than eight digits are dropped. So are numbers preceded by a slash, hyphen, plus
    // or full stop, or followed by a slash or hyphen. A full stop or comma that is not followed by
    // a digit is allowed, and so are letters on either side.
    expectCases({
        {"too long a digit run", "code 123456789", none},
        {"after a slash", "code 12/4821", none},
        {"after a hyphen", "code x-4821", none},
        {"after a plus sign", "code +4821", none},
        {"after a full stop", "code v.4821", none},
        {"before a slash", "code 4821/12", none},
        {"before a hyphen", "code 4821-12", none},
        {"full stop ending a sentence", "Your code is 4821.", "4821"},
        {"comma not followed by a digit", "Code 4821, use it soon", "4821"},
        {"letters around are fine", "code abc4821xyz", "4821"},
    });
}

TEST(OTPExtractor, ScoresPreferSixDigitsAndNearbyKeywords) {
    // Six digits score above four, but nearness to a keyword outweighs length. Seven digits score
    // below five, and on a tie the earlier number wins.
    expectCases({
        {"six digits beat four when both are far from keywords",
         "Security notice. We noticed something new on your device today at home. Numbers 4821 and 583920.",
         "583920"},
        {"four digits near a keyword beat six digits far away",
         "Your code 4821. Please keep this message for your records, reference 583920.", "4821"},
        {"equal scores: the earlier wins", "Your code 111111 or 222222", "111111"},
        {"seven digits lose to five", "Your code 12345 or 1234567", "12345"},
    });
}

TEST(OTPExtractor, TurkishAndEnglishTexts) {
    // Keywords match in Turkish with and without diacritics, in any case, and inside longer words,
    // as the Shopping row shows. A seven-digit number with no keyword in a long text gives
    // nothing.
    expectCases({
        {"Turkish bank message", "Doğrulama kodunuz: 482913. Kimseyle paylaşmayınız.", "482913"},
        {"Turkish upper case", "DOĞRULAMA KODU 7788", "7788"},
        {"Turkish without diacritics", "Tek kullanimlik sifre 5521", "5521"},
        {"Turkish amount and code", "Kartınızdan 1250 TL harcama için onay kodu 304918", "304918"},
        {"English bank message", "Your one-time passcode is 90817. Do not share it.", "90817"},
        {"keyword inside a longer word", "Shopping list: 4821 eggs", "4821"},
        {"order number without keyword in a long text", "Your order 4839201 has shipped and will arrive on Monday.",
         none},
    });
}

TEST(OTPExtractor, InvalidUTF8IsReadAsReplacementCharacters) {
    // The stray byte is read as a replacement character and does not stop the code being found. A
    // lone lead byte yields no code.
    EXPECT_EQ(OTPExtractor::extract("code \xFF 482913"), "482913");
    EXPECT_EQ(OTPExtractor::extract("\xC3"), std::nullopt);
}

TEST(OTPExtractor, SafeFromSeveralThreads) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> texts = {
        {"Your code 4821.", "4821"}, {"G-123456", "123456"}, {"Paid 4500 TL", std::nullopt},
        {"Doğrulama kodunuz 778899", "778899"}};
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    // Four threads each make 200 calls, each starting at a different text, so all four texts are
    // in use at once. Each thread counts failures in its own slot, so no counter is shared.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto& [text, code] = texts[(t + i) % texts.size()];
                if (OTPExtractor::extract(text) != code) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace corvane
