#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/localization/QuorLanguage.hpp"
#include "mobile/MobileMessageThread.hpp"

namespace corvane {

// Writes one conversation to a file to keep: a CSV table, or an A4 PDF drawn
// as chat bubbles with the SHA-256 fingerprint of the conversation on every
// page. Stateless; both exports may run on any thread. Files are written
// through MobileExportFile (whole or not at all); folder and write failures throw
// std::filesystem::filesystem_error, a PDF that cannot be made MobileCoreError.
class MobileTranscriptExporter {
public:
    // The PDF's fingerprint (64 lower-case hex digits) and how many of its
    // characters no installed font could draw (they show as boxes).
    struct PDFExport {
        std::string fingerprint;
        std::size_t undrawnCharacters = 0;
    };

    static void exportThreadToCSV(const MobileMessageThread& thread, const std::filesystem::path& outputURL);
    // The bubble headings' dates and words are in the current UI language.
    // `onProgress`, when given, hears "NN%" texts while a long thread is laid out and drawn.
    static PDFExport exportThreadToPDF(const MobileMessageThread& thread, std::string_view deviceLabel,
                                       const std::filesystem::path& outputURL,
                                       const std::function<void(std::string_view)>& onProgress = {});
    // "N characters could not be drawn…" for a PDF with undrawn characters; empty when there are none.
    static std::string undrawnNotice(std::size_t undrawnCharacters, QuorLanguage language);

    // The CSV text: a header line, then one line per message; no final line feed.
    static std::string csvText(const MobileMessageThread& thread);
    // One quoted CSV field, with the spreadsheet formula guard.
    static std::string quotedField(std::string_view text);
    // The fingerprint's input: one "seconds|sender|body" line per message, joined by line feeds.
    static std::string fingerprintText(const MobileMessageThread& thread);
    static std::string fingerprint(const MobileMessageThread& thread);
    // Seconds since 1970 as the shortest text that reads back as the same double, with a fraction ("1700000000.0").
    static std::string secondsText(TimePoint time);

    // A text for a one-line frame: line breaks and paragraph separators become spaces.
    static std::string oneLine(std::string_view text);

    // Draws the PDF page by page, handing its bytes to `sink` as they are made:
    // only one message is laid out at a time, so memory stays flat however long the thread.
    static PDFExport renderPDF(const MobileMessageThread& thread, std::string_view deviceLabel, QuorLanguage language,
                               const std::function<void(std::string_view)>& sink,
                               const std::function<void(std::string_view)>& onProgress = {});

    // Where the bubbles go, in page points with the origin at the bottom left.
    // A message too tall for a page continues in further bubbles on the
    // following pages, so none of its lines is lost.
    struct MessageMeasure {
        bool isFromMe = false;
        std::vector<double> lineHeights;  // of the body's laid-out lines, in points
    };
    struct Bubble {
        int page = 1;
        std::size_t message = 0;
        std::size_t firstLine = 0;
        std::size_t lineCount = 0;
        bool continued = false;  // not the first bubble of its message
        double x = 0;
        double bottom = 0;
        double height = 0;
    };
    // Places one message after another, so bubbles are known while the messages are read.
    class BubblePlacer {
    public:
        BubblePlacer();
        // The bubbles of message `index`, below those placed before.
        std::vector<Bubble> place(std::size_t index, const MessageMeasure& message);

    private:
        void nextPage();
        int page_ = 1;
        double cursor_;
        bool pageHasBubbles_ = false;
    };
    static std::vector<Bubble> placeBubbles(const std::vector<MessageMeasure>& messages);
};

}  // namespace corvane
