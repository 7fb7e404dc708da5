#include "mobile/MobileTranscriptExporter.hpp"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <unicode/datefmt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "kit/foundation/Files.hpp"
#include "mobile/MobileCoreError.hpp"
#include "kit/app/QuorChecksum.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

// A4 portrait in points; the frames below are given with the origin at the bottom left.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double columnX = 44;
constexpr double columnWidth = 507;
constexpr double bubbleWidth = 395.46;
constexpr double bodyWidth = bubbleWidth - 20;
constexpr double firstPageTop = 738;
constexpr double laterPageTop = 766;
constexpr double bottomMargin = 48;
constexpr double bubbleGap = 8;
// The bubble's padding around its text: heading above, margin below.
constexpr double bubblePadding = 28;
constexpr double minimumBubble = 36;

struct Colour {
    double r, g, b;
};
constexpr Colour titleColour{0.08, 0.24, 0.28};
constexpr Colour ownBubble{0.86, 0.96, 0.92};
constexpr Colour otherBubble{0.94, 0.95, 0.97};
constexpr Colour gray(double level) { return {level, level, level}; }

struct Font {
    const char* family;
    PangoWeight weight;
    double size;
};
// The sans fonts come from Liberation Sans, the monospaced one from DejaVu Sans Mono.
Font sansBold(double size) { return {"Liberation Sans", PANGO_WEIGHT_BOLD, size}; }
Font sans(double size) { return {"Liberation Sans", PANGO_WEIGHT_NORMAL, size}; }
Font mono(double size) { return {"DejaVu Sans Mono", PANGO_WEIGHT_NORMAL, size}; }

void writeOutput(const fs::path& output, std::string_view bytes) {
    std::error_code ec;
    if (output.has_parent_path()) fs::create_directories(output.parent_path(), ec);
    if (ec) throw fs::filesystem_error("cannot create the folder", output.parent_path(), ec);
    if (const auto error = files::writeAtomically(output, bytes)) {
        throw fs::filesystem_error("cannot write the file", output, error);
    }
}

double bubbleHeightFor(double textHeight) { return std::max(std::ceil(textHeight) + bubblePadding, minimumBubble); }

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// One laid-out line of a message body, positions in Pango units from the layout's top left.
struct BodyLine {
    PangoLayoutLine* line;
    int x;
    int top;
    int baseline;
    int height;
};

class PDFPainter {
public:
    PDFPainter(std::string& sink) {
        surface_ = cairo_pdf_surface_create_for_stream(&PDFPainter::append, &sink, pageWidth, pageHeight);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface_);
            throw MobileCoreError::exportFailed("Unable to allocate the PDF surface.", "PDF yüzeyi ayrılamadı.");
        }
        cr_ = cairo_create(surface_);
    }
    ~PDFPainter() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    PDFPainter(const PDFPainter&) = delete;
    PDFPainter& operator=(const PDFPainter&) = delete;

    void setTitle(const std::string& title) {
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Corvane");
    }

    LayoutPtr layout(const Font& font, double width) const {
        LayoutPtr layout(pango_cairo_create_layout(cr_));
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family_static(description, font.family);
        pango_font_description_set_weight(description, font.weight);
        // Absolute size: one device unit of the PDF surface is one point.
        pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), description);
        pango_font_description_free(description);
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        return layout;
    }

    // A one-line text in its frame (bottom-left origin); what does not fit the line is ellipsised.
    void text(std::string_view text, const Font& font, Colour colour, double x, double y, double width,
              double height) {
        const LayoutPtr line = layout(font, width);
        pango_layout_set_ellipsize(line.get(), PANGO_ELLIPSIZE_END);
        pango_layout_set_height(line.get(), -1);
        pango_layout_set_text(line.get(), text.data(), static_cast<int>(text.size()));
        setColour(colour);
        cairo_move_to(cr_, x, pageHeight - (y + height));
        pango_cairo_show_layout(cr_, line.get());
    }

    void rule(double y) {
        setColour(gray(0.85));
        cairo_set_line_width(cr_, 0.75);
        cairo_move_to(cr_, columnX, pageHeight - y);
        cairo_line_to(cr_, columnX + columnWidth, pageHeight - y);
        cairo_stroke(cr_);
    }

    void bubble(double x, double bottom, double height, Colour fill) {
        constexpr double radius = 10;
        const double top = pageHeight - (bottom + height);
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, x + bubbleWidth - radius, top + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr_, x + bubbleWidth - radius, top + height - radius, radius, 0, M_PI / 2);
        cairo_arc(cr_, x + radius, top + height - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr_, x + radius, top + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr_);
        setColour(fill);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr_);
    }

    // Body lines drawn from the top of their frame (bottom-left origin).
    void lines(const std::vector<BodyLine>& body, std::size_t first, std::size_t count, double x, double frameTop) {
        setColour(gray(0.1));
        const int top = body[first].top;
        for (std::size_t i = first; i < first + count; ++i) {
            cairo_move_to(cr_, x + static_cast<double>(body[i].x) / PANGO_SCALE,
                          pageHeight - frameTop + static_cast<double>(body[i].baseline - top) / PANGO_SCALE);
            pango_cairo_show_layout_line(cr_, body[i].line);
        }
    }

    void endPage() { cairo_show_page(cr_); }

    // Closes the document; false when cairo failed on the way.
    bool finish() {
        cairo_surface_finish(surface_);
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
    }

private:
    static cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }
    void setColour(Colour colour) { cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b); }

    cairo_surface_t* surface_;
    cairo_t* cr_;
};

std::vector<BodyLine> bodyLines(PangoLayout* layout) {
    std::vector<BodyLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        lines.push_back({pango_layout_iter_get_line_readonly(iter), logical.x, logical.y,
                         pango_layout_iter_get_baseline(iter), logical.height});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

std::string headingDate(const icu::DateFormat* format, TimePoint time) {
    if (!format) return isodate::format(time);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count()),
                   text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

}  // namespace

std::string MobileTranscriptExporter::quotedField(std::string_view text) {
    std::string field = "\"";
    // Spreadsheets read these first characters as the start of a formula (tab and
    // carriage return too, once they trim the cell): an apostrophe keeps the cell text.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) field += '\'';
    for (const char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    return field + '"';
}

std::string MobileTranscriptExporter::csvText(const MobileMessageThread& thread) {
    std::string csv = "Timestamp,Source,Sender,Direction,Message";
    for (const auto& message : thread.messages) {
        csv += '\n';
        csv += quotedField(isodate::format(message.timestamp));
        csv += ',';
        csv += quotedField(rawValue(message.source));
        csv += ',';
        csv += quotedField(message.senderLabel);
        csv += message.isFromMe ? ",Outgoing," : ",Incoming,";
        csv += quotedField(message.body);
    }
    return csv;
}

std::string MobileTranscriptExporter::secondsText(TimePoint time) {
    // Whole seconds and the fraction apart: the double nearest the exact time, not a
    // rounded nanosecond count divided afterwards.
    const auto since = time.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const double seconds = static_cast<double>(whole.count()) +
                           std::chrono::duration<double>(since - whole).count();
    char buffer[400];
    // Fixed notation, shortest round trip: timestamps never turn into exponent forms.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string MobileTranscriptExporter::fingerprintText(const MobileMessageThread& thread) {
    std::string text;
    for (const auto& message : thread.messages) {
        if (&message != &thread.messages.front()) text += '\n';
        text += secondsText(message.timestamp);
        text += '|';
        text += message.senderLabel;
        text += '|';
        text += message.body;
    }
    return text;
}

std::string MobileTranscriptExporter::fingerprint(const MobileMessageThread& thread) {
    return QuorChecksum::sha256Hex(fingerprintText(thread));
}

void MobileTranscriptExporter::exportThreadToCSV(const MobileMessageThread& thread, const fs::path& outputURL) {
    writeOutput(outputURL, csvText(thread));
}

std::string MobileTranscriptExporter::exportThreadToPDF(const MobileMessageThread& thread,
                                                        std::string_view deviceLabel, const fs::path& outputURL,
                                                        const std::function<void(std::string_view)>& onProgress) {
    const auto pdf = renderPDF(thread, deviceLabel, QuorLanguage::current(), onProgress);
    writeOutput(outputURL, pdf.bytes);
    return pdf.fingerprint;
}

std::vector<MobileTranscriptExporter::Bubble> MobileTranscriptExporter::placeBubbles(
    const std::vector<MessageMeasure>& messages) {
    std::vector<Bubble> bubbles;
    int page = 1;
    double cursor = firstPageTop;
    bool pageHasBubbles = false;
    const auto nextPage = [&] {
        ++page;
        cursor = laterPageTop;
        pageHasBubbles = false;
    };
    const auto place = [&](std::size_t message, bool own, std::size_t first, std::size_t count, double textHeight,
                           bool continued) {
        const double height = bubbleHeightFor(textHeight);
        bubbles.push_back({page, message, first, count, continued, own ? columnX + columnWidth - bubbleWidth : columnX,
                           cursor - height, height});
        cursor -= height + bubbleGap;
        pageHasBubbles = true;
    };
    for (std::size_t index = 0; index < messages.size(); ++index) {
        const auto& lines = messages[index].lineHeights;
        double total = 0;
        for (const double h : lines) total += h;
        const double height = bubbleHeightFor(total);
        if (cursor - height < bottomMargin) {
            if (height > laterPageTop - bottomMargin) {
                // Taller than a page: fill fresh pages with as many lines as fit, in bubbles of their own.
                if (pageHasBubbles) nextPage();
                std::size_t first = 0;
                while (first < lines.size()) {
                    std::size_t count = 1;
                    double chunk = lines[first];
                    while (first + count < lines.size() &&
                           cursor - bubbleHeightFor(chunk + lines[first + count]) >= bottomMargin) {
                        chunk += lines[first + count];
                        ++count;
                    }
                    place(index, messages[index].isFromMe, first, count, chunk, first > 0);
                    first += count;
                    if (first < lines.size()) nextPage();
                }
                continue;
            }
            nextPage();
        }
        place(index, messages[index].isFromMe, 0, lines.size(), total, false);
    }
    return bubbles;
}

MobileTranscriptExporter::RenderedPDF MobileTranscriptExporter::renderPDF(const MobileMessageThread& thread,
                                                                          std::string_view deviceLabel,
                                                                          QuorLanguage language,
                                                                          const std::function<void(std::string_view)>& onProgress) {
    RenderedPDF result{{}, fingerprint(thread)};
    // Laying out and drawing each take about half the time: one step per message in each.
    const std::size_t steps = std::max<std::size_t>(1, thread.messages.size() * 2);
    std::size_t lastPercent = 101;
    const auto advance = [&](std::size_t done) {
        const std::size_t percent = done * 100 / steps;
        if (!onProgress || percent == lastPercent) return;
        lastPercent = percent;
        onProgress(std::to_string(percent) + "%\n");
    };
    PDFPainter painter(result.bytes);
    const std::string title =
        "Tirsel Archive · " + std::string(rawValue(thread.source)) + " — " + thread.title;
    painter.setTitle(title);

    // Lay out every body once: its lines give both the bubble sizes and what is drawn.
    std::vector<LayoutPtr> layouts;
    std::vector<std::vector<BodyLine>> bodies;
    std::vector<MessageMeasure> measures;
    for (const auto& message : thread.messages) {
        LayoutPtr layout = painter.layout(sans(10.5), bodyWidth);
        pango_layout_set_text(layout.get(), message.body.data(), static_cast<int>(message.body.size()));
        MessageMeasure measure{message.isFromMe, {}};
        std::vector<BodyLine> lines;
        // An empty body has no text to measure: the bubble takes its least height.
        if (!message.body.empty()) lines = bodyLines(layout.get());
        for (const auto& line : lines) measure.lineHeights.push_back(static_cast<double>(line.height) / PANGO_SCALE);
        layouts.push_back(std::move(layout));
        bodies.push_back(std::move(lines));
        measures.push_back(std::move(measure));
        advance(measures.size());
    }

    const std::unique_ptr<icu::DateFormat> dateFormat(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, language.locale()));

    const std::string footerTail = "  ·  Generated offline by Halvenor Tirsel  ·  SHA-256 " + result.fingerprint.substr(0, 24);
    const auto beginPage = [&](int page) {
        painter.text(title, sansBold(page == 1 ? 14 : 10), titleColour, columnX, 776, columnWidth, 22);
        if (page == 1) {
            painter.text(std::string(deviceLabel) + "  ·  Messages: " + std::to_string(thread.messageCount) +
                             "  ·  SHA-256: " + result.fingerprint.substr(0, 16) + "…",
                         mono(8.5), gray(0.4), columnX, 758, columnWidth, 14);
        }
        painter.rule(page == 1 ? 752 : 780);
        painter.text("Page " + std::to_string(page) + footerTail, mono(7.5), gray(0.5), columnX, 18, columnWidth, 12);
    };

    int page = 1;
    beginPage(page);
    for (const auto& bubble : placeBubbles(measures)) {
        while (page < bubble.page) {
            painter.endPage();
            beginPage(++page);
        }
        const auto& message = thread.messages[bubble.message];
        const double top = bubble.bottom + bubble.height;
        painter.bubble(bubble.x, bubble.bottom, bubble.height, message.isFromMe ? ownBubble : otherBubble);
        std::string heading = (message.isFromMe ? std::string("Me") : message.senderLabel) + "  ·  " +
                              headingDate(dateFormat.get(), message.timestamp);
        if (bubble.continued) heading += " (continued)";
        painter.text(heading, sansBold(8.5), gray(0.35), bubble.x + 10, top - 16, bubbleWidth - 20, 12);
        if (bubble.lineCount > 0) painter.lines(bodies[bubble.message], bubble.firstLine, bubble.lineCount, bubble.x + 10, top - 16);
        advance(thread.messages.size() + bubble.message + 1);
    }
    painter.endPage();
    if (!painter.finish()) {
        throw MobileCoreError::exportFailed("Unable to allocate the PDF surface.", "PDF yüzeyi ayrılamadı.");
    }
    return result;
}

}  // namespace corvane
