/*
 * Tests the transcript exporter: CSV text with quoting and a guard against spreadsheet formulas,
 * the text and hash that fingerprint a thread, the bubble layout in points, and real PDFs read
 * back with poppler's pdftotext and pdftoppm from /usr/bin. Layout tests feed fixed line heights
 * to placeBubbles and check positions, while PDF tests export whole threads and search the
 * extracted text with white space removed, because line wrapping is left to the layout. Other
 * tests cover writing files into new or blocked folders, permission bits under several umasks,
 * localised notices and marks, and a byte sink that throws mid-render.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <sys/stat.h>

#include "kit/TempDir.hpp"
#include "kit/foundation/Files.hpp"
#include "kit/process/QuorProcessRunner.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileTranscriptExporter.hpp"
#include "kit/localization/QuorText.hpp"

// Fontconfig keeps its font sets for the life of the process (Pango's font map
// holds them); the leak checker sees them as lost at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Exporter = MobileTranscriptExporter;
using testing::TempDir;

// Turns fractional Unix seconds into a TimePoint, truncating to its tick; 1700000000.5 keeps its
// half second, which secondsText and the fingerprint depend on.
TimePoint seconds(double value) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(value)));
}

// Builds a message of the thread with contact "k"; own marks an outgoing message and the last flag
// stays false.
MobileMessageItem message(std::string id, std::string sender, bool own, std::string body, double time,
                          MobileMessageSource source = MobileMessageSource::iMessageSMS) {
    return MobileMessageItem(std::move(id), source, "k", std::move(sender), own, std::move(body), seconds(time), false);
}

// Two messages half a second apart, one incoming from a phone number and one outgoing with an
// accented letter and an emoji, shared by the CSV, fingerprint and file tests.
MobileMessageThread twoMessages() {
    return MobileMessageThread("ios-sms-k", MobileMessageSource::iMessageSMS, "k",
                               {message("a", "+15550001", false, "Hi", 1700000000),
                                message("b", "Me", true, "Hé 👋", 1700000000.5)});
}

TEST(MobileTranscriptExporter, CSVLinesAndFormulaGuard) {
    // Every field but Direction is double-quoted, and the number "+15550001" gets a leading
    // apostrophe because "+" starts a formula while "Me" does not; the CSV timestamp keeps whole
    // seconds only, so both rows show the same time.
    EXPECT_EQ(Exporter::csvText(twoMessages()),
              "Timestamp,Source,Sender,Direction,Message\n"
              "\"2023-11-14T22:13:20Z\",\"iMessage / SMS\",\"'+15550001\",Incoming,\"Hi\"\n"
              "\"2023-11-14T22:13:20Z\",\"iMessage / SMS\",\"Me\",Outgoing,\"Hé 👋\"");
    // quotedField adds an apostrophe when the text starts with "=", "+", "-", "@", a tab or a
    // carriage return, doubles inner quotes, keeps newlines inside the quotes, and leaves a
    // leading space or a later "=" alone, as " =1" and "a=b" show.
    const std::pair<const char*, const char*> fields[] = {
        {"=SUM(A1)", "\"'=SUM(A1)\""},   {"+1 555", "\"'+1 555\""},     {"-2", "\"'-2\""},
        {"@cmd", "\"'@cmd\""},           {"\t=1+1", "\"'\t=1+1\""},     {"\r=1+1", "\"'\r=1+1\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"=\"x\"", "\"'=\"\"x\"\"\""}, {"a=b", "\"a=b\""},
        {"two\nlines", "\"two\nlines\""}, {"", "\"\""},                 {" =1", "\" =1\""},
    };
    for (const auto& [text, quoted] : fields) EXPECT_EQ(Exporter::quotedField(text), quoted) << text;

    // The sender is guarded too; the direction never quoted.
    const MobileMessageThread thread("x", MobileMessageSource::androidSMS, "x",
                                     {message("1", "+491701234", false, "=HYPERLINK(\"http://x\")", 0,
                                              MobileMessageSource::androidSMS)});
    EXPECT_EQ(Exporter::csvText(thread), "Timestamp,Source,Sender,Direction,Message\n"
                                         "\"1970-01-01T00:00:00Z\",\"Android SMS\",\"'+491701234\",Incoming,"
                                         "\"'=HYPERLINK(\"\"http://x\"\")\"");
    // An empty thread gives only the header, with no trailing newline.
    EXPECT_EQ(Exporter::csvText(MobileMessageThread("e", MobileMessageSource::whatsApp, "e", {})),
              "Timestamp,Source,Sender,Direction,Message");
}

TEST(MobileTranscriptExporter, FingerprintOfTheMessageLines) {
    // secondsText prints as many decimals as the value needs but at least one, so whole seconds
    // end in ".0", milliseconds show as ".123" and a negative time keeps its sign.
    EXPECT_EQ(Exporter::secondsText(seconds(1700000000)), "1700000000.0");
    EXPECT_EQ(Exporter::secondsText(seconds(1700000000.5)), "1700000000.5");
    EXPECT_EQ(Exporter::secondsText(seconds(0)), "0.0");
    EXPECT_EQ(Exporter::secondsText(seconds(-1.25)), "-1.25");
    EXPECT_EQ(Exporter::secondsText(TimePoint(std::chrono::milliseconds(1700000000123))), "1700000000.123");

    const auto thread = twoMessages();
    // Per message the seconds, sender and body are joined with "|", and messages with newlines;
    // the fingerprint is a 64-digit hex hash of that text, equal for equal threads and changed by
    // editing a single body.
    EXPECT_EQ(Exporter::fingerprintText(thread), "1700000000.0|+15550001|Hi\n1700000000.5|Me|Hé 👋");
    EXPECT_EQ(Exporter::fingerprint(thread), "bf347ef92b415e767f66731c23925e6b53ffae24020422ae3f306c89e463b7a5");
    EXPECT_EQ(Exporter::fingerprint(thread), Exporter::fingerprint(twoMessages()));
    auto changed = thread.messages;
    changed[0].body = "Ho";
    EXPECT_NE(Exporter::fingerprint(MobileMessageThread("ios-sms-k", thread.source, "k", changed)),
              Exporter::fingerprint(thread));
    // An empty thread has a fixed fingerprint, the same one EmptyThreadIsOnePage expects from its
    // PDF export.
    EXPECT_EQ(Exporter::fingerprint(MobileMessageThread("e", MobileMessageSource::whatsApp, "e", {})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(MobileTranscriptExporter, BubblesStackEightPointsApartAndBreakPages) {
    std::vector<Exporter::MessageMeasure> measures;
    // Every third message is own and each has one 12-point line; a bubble is its line heights plus
    // 28 points, stacked downward from 738 with 8-point gaps.
    for (int i = 0; i < 30; ++i) measures.push_back({i % 3 == 0, {12.0}});
    const auto bubbles = Exporter::placeBubbles(measures);
    ASSERT_EQ(bubbles.size(), 30u);
    EXPECT_EQ(bubbles[0].page, 1);
    EXPECT_DOUBLE_EQ(bubbles[0].x, 155.54);  // own: right-aligned to 551
    EXPECT_DOUBLE_EQ(bubbles[1].x, 44);
    EXPECT_DOUBLE_EQ(bubbles[0].height, 40);  // 12 + 28
    EXPECT_DOUBLE_EQ(bubbles[0].bottom + bubbles[0].height, 738);
    EXPECT_DOUBLE_EQ(bubbles[0].bottom - (bubbles[1].bottom + bubbles[1].height), 8);
    // 738 - 48 holds 14 bubbles of 40 + 8; the 15th starts page 2 at 766.
    EXPECT_EQ(bubbles[13].page, 1);
    EXPECT_GE(bubbles[13].bottom, 48);
    EXPECT_EQ(bubbles[14].page, 2);
    EXPECT_DOUBLE_EQ(bubbles[14].bottom + bubbles[14].height, 766);
    EXPECT_FALSE(bubbles[14].continued);
    // Small bodies keep the least height.
    EXPECT_DOUBLE_EQ(Exporter::placeBubbles({{false, {}}}).at(0).height, 36);
}

// The tall message needs more than one page, so it is cut into parts, one per page, each running
// from 766 down to no lower than 48, and the parts after the first are marked continued.
TEST(MobileTranscriptExporter, TallMessageContinuesOnFollowingPages) {
    // 150 lines of 12 points: more than two pages of bubble space.
    std::vector<Exporter::MessageMeasure> measures{{false, {12.0}}, {true, std::vector<double>(150, 12.0)},
                                                    {false, {12.0}}};
    const auto bubbles = Exporter::placeBubbles(measures);
    ASSERT_GE(bubbles.size(), 4u);
    // The first bubble is on page 1, yet the tall message's first part must start page 2 rather
    // than share page 1.
    EXPECT_EQ(bubbles[0].page, 1);
    std::size_t nextLine = 0;
    int page = 1;
    // The loop covers only the tall message's parts, stopping before the last bubble, which
    // belongs to the message after it.
    for (std::size_t i = 1; i + 1 < bubbles.size(); ++i) {
        const auto& b = bubbles[i];
        EXPECT_EQ(b.message, 1u);
        EXPECT_EQ(b.firstLine, nextLine);  // no line skipped or drawn twice
        EXPECT_EQ(b.continued, i > 1);
        EXPECT_EQ(b.page, ++page);  // a page of its own for each part
        EXPECT_GE(b.bottom, 48);
        EXPECT_DOUBLE_EQ(b.bottom + b.height, 766);
        EXPECT_DOUBLE_EQ(b.x, 155.54);
        nextLine += b.lineCount;
    }
    EXPECT_EQ(nextLine, 150u);
    EXPECT_EQ(bubbles.back().message, 2u);
    EXPECT_FALSE(bubbles.back().continued);
}

// The text of a PDF and its page count, read back by poppler's tools.
struct PDFText {
    // One entry per page, split at pdftotext's form feeds; text after the last form feed is not
    // kept.
    std::vector<std::string> pages;
};

// Runs pdftotext writing to standard output; a nonzero exit fails the test but the printed output
// is still split into pages.
PDFText readBack(const fs::path& pdf) {
    QuorProcessRequest request;
    request.executable = "/usr/bin/pdftotext";
    request.arguments = {"-enc", "UTF-8", pdf.string(), "-"};
    const auto result = QuorProcessRunner::run(request);
    EXPECT_EQ(result.exitCode, 0) << result.stderrBytes;
    PDFText text;
    std::string page;
    for (const char c : result.stdoutBytes) {
        if (c == '\f') {
            text.pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    return text;
}

// Line wrapping is the layout's: compare texts with white space removed.
std::string squeezed(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// Sixty alternating messages, even ones own, whose bodies grow by zero to four extra clauses for
// bubbles of varied heights, then an incoming message of 900 numbered words that must split across
// pages, and a last own message: 62 in all.
MobileMessageThread longConversation() {
    std::vector<MobileMessageItem> messages;
    for (int i = 0; i < 60; ++i) {
        std::string body = "Message " + std::to_string(i) + " of the group chat 🎉 Ünïcödé";
        for (int k = 0; k < i % 5; ++k) body += " with some more words to wrap the bubble onto further lines";
        messages.push_back(message("m" + std::to_string(i), i % 2 ? "anna@example.com" : "Me", i % 2 == 0, body,
                                   1700000000 + i * 60));
    }
    std::string tall = "TALLSTART";
    for (int i = 0; i < 900; ++i) tall += " word" + std::to_string(i);
    tall += " TALLEND";
    messages.push_back(message("tall", "anna@example.com", false, tall, 1700009000));
    messages.push_back(message("last", "Me", true, "Bye =)", 1700009100));
    return MobileMessageThread("ios-sms-chat1", MobileMessageSource::iMessageSMS, "chat1", messages);
}

TEST(MobileTranscriptExporter, PDFHoldsEveryMessageWholeWithFooterOnEveryPage) {
    const auto thread = longConversation();
    // The output goes to a fixed folder in the build tree so it stays for inspection; the folder
    // is removed first, and the nested path checks that missing parent folders are created.
    const fs::path folder = fs::path(CORVANE_BINARY_DIR) / "tests/mobile/transcript";
    fs::remove_all(folder);
    const fs::path pdf = folder / "nested/chat.pdf";
    const auto exported = Exporter::exportThreadToPDF(thread, "Ada’s iPhone", pdf);
    const std::string& fingerprint = exported.fingerprint;
    EXPECT_EQ(fingerprint, Exporter::fingerprint(thread));
    EXPECT_EQ(exported.undrawnCharacters, 0u);

    const auto text = readBack(pdf);
    ASSERT_GE(text.pages.size(), 4u);
    std::string all;
    for (std::size_t i = 0; i < text.pages.size(); ++i) {
        const auto& page = text.pages[i];
        // Every page needs a footer with its number, the generator line and the first 24 hex
        // digits of the fingerprint, plus the title heading with source and contact.
        EXPECT_NE(squeezed(page).find(squeezed("Page " + std::to_string(i + 1) +
                                               "  ·  Generated offline by Halvenor Tirsel  ·  SHA-256 " +
                                               fingerprint.substr(0, 24))),
                  std::string::npos)
            << "page " << i + 1;
        EXPECT_NE(page.find("Tirsel Archive · iMessage / SMS — chat1"), std::string::npos) << "page " << i + 1;
        all += page;
    }
    // Only the first page carries the device name, the message count and the first 16 digits of
    // the fingerprint followed by an ellipsis.
    EXPECT_NE(squeezed(text.pages[0]).find(squeezed("Ada’s iPhone  ·  Messages: 62  ·  SHA-256: " +
                                                    fingerprint.substr(0, 16) + "…")),
              std::string::npos);
    EXPECT_EQ(text.pages[1].find("Messages: 62"), std::string::npos);
    const std::string allSqueezed = squeezed(all);
    for (const auto& m : thread.messages) {
        // The tall body is broken by headings and footers between its pages, so it is checked word
        // by word below instead.
        if (m.id == "tall") continue;
        EXPECT_NE(allSqueezed.find(squeezed(m.body)), std::string::npos) << m.body;
    }
    // The tall message runs over pages: every word is there, in order, under repeated headings.
    std::size_t at = allSqueezed.find("TALLSTART");
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 900; ++i) {
        // Each search starts from the previous hit, so the numbered words must appear in their
        // original order.
        at = allSqueezed.find("word" + std::to_string(i), at);
        ASSERT_NE(at, std::string::npos) << "word" << i;
    }
    EXPECT_NE(allSqueezed.find("TALLEND", at), std::string::npos);
    EXPECT_NE(all.find("(continued)"), std::string::npos);

    // One page as an image, to look at.
    QuorProcessRequest render;
    render.executable = "/usr/bin/pdftoppm";
    // Renders only the first page at 80 dpi into a single PNG beside the PDF.
    render.arguments = {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", pdf.string(),
                        (folder / "transcript-page1").string()};
    EXPECT_EQ(QuorProcessRunner::run(render).exitCode, 0);
    EXPECT_TRUE(fs::exists(folder / "transcript-page1.png"));
}

// An empty thread still produces a single page with a zero message count and the title heading.
TEST(MobileTranscriptExporter, EmptyThreadIsOnePage) {
    TempDir temp;
    const MobileMessageThread empty("ios-wa-x", MobileMessageSource::whatsApp, "x", {});
    EXPECT_EQ(Exporter::exportThreadToPDF(empty, "Phone", temp.path() / "e.pdf").fingerprint,
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const auto text = readBack(temp.path() / "e.pdf");
    ASSERT_EQ(text.pages.size(), 1u);
    EXPECT_NE(squeezed(text.pages[0]).find("Phone·Messages:0"), std::string::npos);
    EXPECT_NE(text.pages[0].find("Tirsel Archive · WhatsApp — x"), std::string::npos);
}

TEST(MobileTranscriptExporter, WritesFilesAndReportsFolderFailures) {
    TempDir temp;
    const fs::path csv = temp.path() / "a/b/chat.csv";
    // The CSV export creates the missing folders a and b, and a second export replaces the file's
    // contents.
    Exporter::exportThreadToCSV(twoMessages(), csv);
    EXPECT_EQ(files::readAll(csv), Exporter::csvText(twoMessages()));
    Exporter::exportThreadToCSV(MobileMessageThread("e", MobileMessageSource::whatsApp, "e", {}), csv);  // replaces
    EXPECT_EQ(files::readAll(csv), "Timestamp,Source,Sender,Direction,Message");

    testing::writeFile(temp.path() / "file", "x");
    // When a parent in the path is a regular file, both exports throw filesystem_error instead of
    // writing.
    EXPECT_THROW(Exporter::exportThreadToCSV(twoMessages(), temp.path() / "file/chat.csv"), fs::filesystem_error);
    EXPECT_THROW(Exporter::exportThreadToPDF(twoMessages(), "P", temp.path() / "file/sub/chat.pdf"),
                 fs::filesystem_error);
    EXPECT_EQ(MobileCoreError::exportFailed("Unable to allocate the PDF surface.").errorDescription(QuorLanguage::en),
              "Export failed: Unable to allocate the PDF surface.");
}

// Joins every page's text in order, for searches that may cross page breaks.
std::string allText(const PDFText& text) {
    std::string all;
    for (const auto& page : text.pages) all += page;
    return all;
}

TEST(MobileTranscriptExporter, CJKIsDrawnThroughFallbackFontsAndGlyphlessCharactersAreCounted) {
    TempDir temp;
    // Chinese, Japanese and Korean text, with Hebrew, Arabic and an emoji, must all be drawn by
    // some installed font, so nothing is counted as undrawn and each CJK piece reads back intact.
    const std::string chinese = "你好，世界。我们明天见。";
    const std::string japanese = "今日は良い天気ですね。カタカナ";
    const std::string korean = "안녕하세요, 반갑습니다";
    const MobileMessageThread cjk("ios-sms-k", MobileMessageSource::iMessageSMS, "李雷",
                                  {message("a", "김민준", false, chinese + " " + japanese, 1700000000),
                                   message("b", "Me", true, korean + " שלום مرحبا 👋", 1700000060)});
    const auto drawn = Exporter::exportThreadToPDF(cjk, "王的 iPhone", temp.path() / "cjk.pdf");
    EXPECT_EQ(drawn.undrawnCharacters, 0u);
    const std::string all = squeezed(allText(readBack(temp.path() / "cjk.pdf")));
    for (const auto& piece : {chinese, japanese, korean, std::string("李雷"), std::string("김민준"), std::string("王的")})
        EXPECT_NE(all.find(squeezed(piece)), std::string::npos) << piece;

    // Unassigned code points have no glyph in any font: each one drawn is counted, the
    // title (repeated on every page) once, the sender once per message.
    const std::string none = "\u0378";
    const MobileMessageThread glyphless("ios-sms-k", MobileMessageSource::iMessageSMS, "t" + none,
                                        {message("a", "s" + none, false, none + none + " and " + none, 1700000000),
                                         message("b", "Me", true, "fine", 1700000060)});
    // One in the title, one in the sender, three in the body and one in the device name make 6.
    EXPECT_EQ(Exporter::exportThreadToPDF(glyphless, "d" + none, temp.path() / "none.pdf").undrawnCharacters, 6u);
}

TEST(MobileTranscriptExporter, UndrawnNoticeIsSaidInTheUILanguage) {
    // A zero count gives an empty notice; otherwise the count leads a sentence in the chosen
    // language.
    EXPECT_EQ(Exporter::undrawnNotice(0, QuorLanguage::en), "");
    const std::pair<QuorLanguage, const char*> cases[] = {
        {QuorLanguage::en, "3 characters could not be drawn: no installed font has them, so they show as boxes in the PDF."},
        {QuorLanguage::tr, "3 karakter çizilemedi: yüklü yazı tiplerinin hiçbirinde yoklar, PDF'te kutu olarak görünüyorlar."},
        {QuorLanguage::de, "3 Zeichen konnten nicht gezeichnet werden: Keine installierte Schrift enthält sie, im PDF "
                           "erscheinen sie als Kästchen."},
    };
    for (const auto& [language, text] : cases) EXPECT_EQ(Exporter::undrawnNotice(3, language), text);
}

TEST(MobileTranscriptExporter, OneLineTextsKeepTheirLineBreaksInsideTheirFrames) {
    // oneLine replaces each line break with one space, treating CRLF as a single break and also
    // CR, the Unicode line and paragraph separators, NEL, vertical tab and form feed.
    const std::pair<const char*, const char*> lines[] = {
        {"a\nb", "a b"},         {"a\r\nb", "a b"},         {"a\rb", "a b"},   {"a\u2028b\u2029c", "a b c"},
        {"a\u0085b", "a b"},     {"\n", " "},               {"plain", "plain"}, {"Ünï\vcö\fdé", "Ünï cö dé"},
    };
    for (const auto& [text, line] : lines) EXPECT_EQ(Exporter::oneLine(text), line) << text;

    TempDir temp;
    // The title, device name and sender each hold a line break that must become a space, so each
    // reads back on one line of the page.
    const MobileMessageThread thread("ios-sms-k", MobileMessageSource::iMessageSMS, "Team\nChat",
                                     {message("a", "Bob\r\nSmith", false, "Hi", 1700000000)});
    Exporter::exportThreadToPDF(thread, "Ada's\niPhone", temp.path() / "lines.pdf");
    const std::string page = readBack(temp.path() / "lines.pdf").pages.at(0);
    for (const char* line : {"Team Chat", "Ada's iPhone", "Bob Smith"})
        EXPECT_NE(page.find(line), std::string::npos) << line << " in\n" << page;
}

TEST(MobileTranscriptExporter, ContinuedBubblesAreMarkedInTheUILanguage) {
    TempDir temp;
    const std::pair<QuorLanguage, const char*> cases[] = {
        {QuorLanguage::en, "(continued)"}, {QuorLanguage::tr, "(devamı)"}, {QuorLanguage::de, "(Fortsetzung)"}};
    // renderPDF hands the PDF bytes piece by piece to the sink; they are gathered and written out
    // so pdftotext can find the tall message's continuation mark in each language.
    for (const auto& [language, word] : cases) {
        std::string bytes;
        Exporter::renderPDF(longConversation(), "P", language, [&](std::string_view piece) { bytes += piece; });
        const fs::path pdf = temp.path() / (std::string(language.rawValue()) + ".pdf");
        testing::writeFile(pdf, bytes);
        EXPECT_NE(allText(readBack(pdf)).find(word), std::string::npos) << word;
    }
}

// Exported files must end with 0666 masked by the current umask, whatever the 0644 mode of the
// file they replace; umask 027, for example, gives 0640.
TEST(MobileTranscriptExporter, ExportedFilesTakeTheUsersModeAlsoWhenReplacingAnother) {
    TempDir temp;
    for (const mode_t mask : {022, 027, 077}) {
        // The umask belongs to the whole process, so it is restored after each round.
        const mode_t saved = ::umask(mask);
        for (const char* name : {"chat.csv", "chat.pdf"}) {
            const fs::path file = temp.path() / name;
            testing::writeFile(file, "old");
            fs::permissions(file, fs::perms(0644));
            if (fs::path(name).extension() == ".csv")
                Exporter::exportThreadToCSV(twoMessages(), file);
            else
                Exporter::exportThreadToPDF(twoMessages(), "P", file);
            struct stat info {};
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << name << " with umask " << mask;
        }
        ::umask(saved);
    }
    // Only the two files: no temporary is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2);
}

TEST(MobileTranscriptExporter, AFailingWriteStopsTheExport) {
    int calls = 0;
    // The sink throws on its second piece; the exception must leave renderPDF, and no further
    // piece may be handed over.
    EXPECT_THROW(Exporter::renderPDF(longConversation(), "P", QuorLanguage::en,
                                     [&](std::string_view) {
                                         if (++calls == 2) throw std::runtime_error("disk full");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);  // nothing more is handed to a sink that failed
}

}  // namespace
}  // namespace corvane
