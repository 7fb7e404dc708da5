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
// atomically after their folder is made; folder and write failures throw
// std::filesystem::filesystem_error, a PDF that cannot be made MobileCoreError.
class MobileTranscriptExporter {
public:
    static void exportThreadToCSV(const MobileMessageThread& thread, const std::filesystem::path& outputURL);
    // Returns the fingerprint (64 lower-case hex digits). The bubble headings'
    // dates are in the current UI language.
    // `onProgress`, when given, hears "NN%" texts while a long thread is laid out and drawn.
    static std::string exportThreadToPDF(const MobileMessageThread& thread, std::string_view deviceLabel,
                                         const std::filesystem::path& outputURL,
                                         const std::function<void(std::string_view)>& onProgress = {});

    // The CSV text: a header line, then one line per message; no final line feed.
    static std::string csvText(const MobileMessageThread& thread);
    // One quoted CSV field, with the spreadsheet formula guard.
    static std::string quotedField(std::string_view text);
    // The fingerprint's input: one "seconds|sender|body" line per message, joined by line feeds.
    static std::string fingerprintText(const MobileMessageThread& thread);
    static std::string fingerprint(const MobileMessageThread& thread);
    // Seconds since 1970 as the shortest text that reads back as the same double, with a fraction ("1700000000.0").
    static std::string secondsText(TimePoint time);

    // The PDF file's bytes, and the fingerprint it carries.
    struct RenderedPDF {
        std::string bytes;
        std::string fingerprint;
    };
    static RenderedPDF renderPDF(const MobileMessageThread& thread, std::string_view deviceLabel,
                                 QuorLanguage language, const std::function<void(std::string_view)>& onProgress = {});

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
    static std::vector<Bubble> placeBubbles(const std::vector<MessageMeasure>& messages);
};

}  // namespace corvane
