/*
 * Turns a message thread into a CSV table or a paginated PDF transcript. CSV rows are quoted field
 * by field and written in chunks. The PDF path measures each message body with Pango, lets
 * BubblePlacer assign its bubbles to pages and positions, and draws them with cairo through
 * PDFPainter, whose bytes stream to a sink. A SHA-256 fingerprint of the messages appears on the
 * first page and in every footer, and the count of glyphs no font could draw is returned alongside
 * it.
 */
#include "mobile/MobileTranscriptExporter.hpp"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <unicode/datefmt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <memory>

#include "kit/app/QuorChecksum.hpp"
#include "kit/localization/QuorText.hpp"
#include "mobile/MobileCoreError.hpp"
#include "mobile/MobileExportFile.hpp"

namespace corvane {
namespace fs = std::filesystem;

namespace {

// A4 portrait in points; the frames below are given with the origin at the bottom left.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double columnX = 44;
constexpr double columnWidth = 507;
// Width of a message bubble. An own message is right-aligned at 44 + 507 - 395.46 = 155.54, while
// another's starts at columnX.
constexpr double bubbleWidth = 395.46;
// Text inside a bubble keeps 10 points on each side, matching the x + 10 offsets used when
// drawing.
constexpr double bodyWidth = bubbleWidth - 20;
// The first page starts its bubbles lower than later pages, below the device line and its rule.
constexpr double firstPageTop = 738;
constexpr double laterPageTop = 766;
// A bubble whose bottom would fall below this line moves to the next page.
constexpr double bottomMargin = 48;
constexpr double bubbleGap = 8;
// The bubble's padding around its text: heading above, margin below.
constexpr double bubblePadding = 28;
// bubbleHeightFor never returns less than this, so an empty body still gets a bubble for its
// heading.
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

// The text height is rounded up, padded and floored at the minimum. Example: 12.3 gives max(13 +
// 28, 36) = 41, and 0 gives 36.
double bubbleHeightFor(double textHeight) { return std::max(std::ceil(textHeight) + bubblePadding, minimumBubble); }

// Lets unique_ptr release Pango's GObjects through g_object_unref.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;

// One laid-out line of a message body, positions in Pango units from the layout's top left.
struct BodyLine {
    // Points into the layout it came from, and stays valid only until that layout's text changes.
    PangoLayoutLine* line;
    int x;
    int top;
    // The baseline is measured from the layout's top. lines() subtracts the first drawn line's
    // top, so any run of lines starts at its own frame.
    int baseline;
    int height;
};

// Glyphs no font had for their characters, in a laid-out text.
std::size_t undrawnGlyphs(PangoLayout* layout) {
    std::size_t count = 0;
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
        for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run; run = run->next) {
            const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
            for (int i = 0; i < glyphs->num_glyphs; ++i)
                if (glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) ++count;
        }
    }
    return count;
}

// Owns the cairo PDF surface and context for one document, and sends output bytes to the sink as
// cairo produces them. The sink is held by reference, so it must outlive the painter.
class PDFPainter {
public:
    explicit PDFPainter(const std::function<void(std::string_view)>& sink) : sink_(sink) {
        surface_ = cairo_pdf_surface_create_for_stream(&PDFPainter::append, this, pageWidth, pageHeight);
        // On failure the surface is released before throwing, and nothing is ever drawn.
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
        // The width is given in Pango units, that is, points times PANGO_SCALE.
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        // Wraps at word boundaries, and breaks inside a word only when that word is wider than the
        // line.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        return layout;
    }

    // A one-line text in its frame (bottom-left origin); line breaks read as spaces and what does
    // not fit the line is ellipsised. Returns the number of characters no font could draw.
    std::size_t text(std::string_view text, const Font& font, Colour colour, double x, double y, double width,
                     double height) {
        PangoLayout* line = oneLineLayout(font, width);
        const std::string flat = MobileTranscriptExporter::oneLine(text);
        pango_layout_set_text(line, flat.data(), static_cast<int>(flat.size()));
        setColour(colour);
        // The frame's bottom-left y is flipped: cairo's y for the frame's top is pageHeight - (y +
        // height).
        cairo_move_to(cr_, x, pageHeight - (y + height));
        pango_cairo_show_layout(cr_, line);
        return undrawnGlyphs(line);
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
        // A new sub-path keeps the outline from being joined to the previous current point.
        cairo_new_sub_path(cr_);
        // Four quarter arcs, clockwise in cairo's downward y: top right, bottom right, bottom
        // left, then top left. The straight sides are the lines cairo adds between the arcs.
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
        // Offsets are measured from the first drawn line, so a continued bubble's lines start at
        // its own frame top.
        const int top = body[first].top;
        for (std::size_t i = first; i < first + count; ++i) {
            cairo_move_to(cr_, x + static_cast<double>(body[i].x) / PANGO_SCALE,
                          pageHeight - frameTop + static_cast<double>(body[i].baseline - top) / PANGO_SCALE);
            pango_cairo_show_layout_line(cr_, body[i].line);
        }
    }

    void endPage() { cairo_show_page(cr_); }

    // Closes the document; throws what the sink threw, or MobileCoreError when cairo failed on the way.
    void finish() {
        // Finishing flushes the last bytes through append, so a sink error may first show up here.
        cairo_surface_finish(surface_);
        // The sink's exception takes precedence over cairo's status, which a write error also
        // sets.
        if (sinkError_) std::rethrow_exception(sinkError_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
            throw MobileCoreError::exportFailed("Unable to allocate the PDF surface.", "PDF yüzeyi ayrılamadı.");
    }

private:
    // Called by cairo: the sink's exception is kept for finish(), never thrown through C.
    static cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
        auto* painter = static_cast<PDFPainter*>(closure);
        // After one sink failure, cairo gets a write error for every later chunk and the sink is
        // not called again.
        if (painter->sinkError_) return CAIRO_STATUS_WRITE_ERROR;
        try {
            painter->sink_(std::string_view(reinterpret_cast<const char*>(data), length));
            return CAIRO_STATUS_SUCCESS;
        } catch (...) {
            painter->sinkError_ = std::current_exception();
            return CAIRO_STATUS_WRITE_ERROR;
        }
    }
    void setColour(Colour colour) { cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b); }

    // One layout per font and width, made once: the texts of every page and heading take turns in it.
    PangoLayout* oneLineLayout(const Font& font, double width) {
        // This is a linear search, and a miss creates and stores a new layout.
        for (const auto& entry : oneLineLayouts_)
            if (entry.family == font.family && entry.weight == font.weight && entry.size == font.size &&
                entry.width == width)
                return entry.layout.get();
        LayoutPtr made = layout(font, width);
        pango_layout_set_ellipsize(made.get(), PANGO_ELLIPSIZE_END);
        // A height of -1 together with end ellipsizing keeps the layout to a single line, which
        // ends in an ellipsis when it is cut.
        pango_layout_set_height(made.get(), -1);
        oneLineLayouts_.push_back({font.family, font.weight, font.size, width, std::move(made)});
        return oneLineLayouts_.back().layout.get();
    }
    struct OneLineLayout {
        const char* family;
        PangoWeight weight;
        double size;
        double width;
        LayoutPtr layout;
    };

    // Holds the layouts that oneLineLayout returns. A returned pointer survives vector growth,
    // because each entry owns its layout on the heap through LayoutPtr.
    std::vector<OneLineLayout> oneLineLayouts_;
    const std::function<void(std::string_view)>& sink_;
    // Set by append when the sink throws, and rethrown by finish.
    std::exception_ptr sinkError_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Gives one entry per line of the layout, top to bottom. The do-while records the current line
// before advancing, so the first line is never skipped.
std::vector<BodyLine> bodyLines(PangoLayout* layout) {
    std::vector<BodyLine> lines;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        // Logical extents give the line's full height in Pango units, spacing included.
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        lines.push_back({pango_layout_iter_get_line_readonly(iter), logical.x, logical.y,
                         pango_layout_iter_get_baseline(iter), logical.height});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

std::string headingDate(const icu::DateFormat* format, TimePoint time) {
    // Without an ICU formatter, the time falls back to isodate::format.
    if (!format) return isodate::format(time);
    icu::UnicodeString text;
    // ICU's UDate counts milliseconds since the epoch, as a double.
    format->format(static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count()),
                   text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

}  // namespace

// Every field is quoted, with inner quotes doubled. Example: =1+"a" becomes "'=1+""a""".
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

namespace {

constexpr std::string_view csvHeader = "Timestamp,Source,Sender,Direction,Message";

void appendCSVRow(std::string& csv, const MobileMessageItem& message) {
    // Each row begins with its own line feed, so the text never ends in one.
    csv += '\n';
    csv += MobileTranscriptExporter::quotedField(isodate::format(message.timestamp));
    csv += ',';
    csv += MobileTranscriptExporter::quotedField(rawValue(message.source));
    csv += ',';
    csv += MobileTranscriptExporter::quotedField(message.senderLabel);
    // Direction is a fixed word and is written unquoted.
    csv += message.isFromMe ? ",Outgoing," : ",Incoming,";
    csv += MobileTranscriptExporter::quotedField(message.body);
}

// The fingerprint's input in pieces: "seconds|sender|body" per message, line feeds between.
template <typename Consumer>
void fingerprintPieces(const MobileMessageThread& thread, Consumer&& consume) {
    for (const auto& message : thread.messages) {
        // A line feed goes before every message but the first, which is found by address.
        if (&message != &thread.messages.front()) consume("\n");
        // Example: a message at 12 s from sender A saying hi gives the pieces 12.0|A|hi.
        consume(MobileTranscriptExporter::secondsText(message.timestamp));
        consume("|");
        consume(message.senderLabel);
        consume("|");
        consume(message.body);
    }
}

}  // namespace

std::string MobileTranscriptExporter::csvText(const MobileMessageThread& thread) {
    // Builds the whole table in memory, whereas exportThreadToCSV streams the same rows.
    std::string csv(csvHeader);
    for (const auto& message : thread.messages) appendCSVRow(csv, message);
    return csv;
}

std::string MobileTranscriptExporter::secondsText(TimePoint time) {
    // Whole seconds and the fraction apart: the double nearest the exact time, not a
    // rounded nanosecond count divided afterwards.
    const auto since = time.time_since_epoch();
    // floor is used rather than truncation: 0.5 s before the epoch gives whole -1 and fraction
    // 0.5, so the result is -0.5.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const double seconds = static_cast<double>(whole.count()) +
                           std::chrono::duration<double>(since - whole).count();
    char buffer[400];
    // Fixed notation, shortest round trip: timestamps never turn into exponent forms.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Whole seconds print without a point, so 12 becomes "12.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// Uses the same pieces as fingerprint(), so hashing this text gives the same digest.
std::string MobileTranscriptExporter::fingerprintText(const MobileMessageThread& thread) {
    std::string text;
    fingerprintPieces(thread, [&](std::string_view piece) { text += piece; });
    return text;
}

std::string MobileTranscriptExporter::fingerprint(const MobileMessageThread& thread) {
    // Hashed piece by piece: a long thread's text is never put together whole.
    QuorChecksum::Sha256 hash;
    fingerprintPieces(thread, [&](std::string_view piece) { hash.update(piece); });
    return hash.finishHex();
}

std::string MobileTranscriptExporter::oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            line += ' ';
        } else if (text.substr(i).starts_with("\u2028") || text.substr(i).starts_with("\u2029")) {
            line += ' ';
            i += 2;
        } else if (text.substr(i).starts_with("\u0085")) {
            line += ' ';
            i += 1;
        } else {
            line += c;
        }
    }
    return line;
}

std::string MobileTranscriptExporter::undrawnNotice(std::size_t undrawnCharacters, QuorLanguage language) {
    // A zero count gives an empty notice, with nothing to report.
    if (undrawnCharacters == 0) return {};
    const std::string count = std::to_string(undrawnCharacters);
    return quorText(count + " characters could not be drawn: no installed font has them, so they show as boxes "
                            "in the PDF.",
                    count + " karakter çizilemedi: yüklü yazı tiplerinin hiçbirinde yoklar, PDF'te kutu olarak "
                            "görünüyorlar.",
                    language);
}

void MobileTranscriptExporter::exportThreadToCSV(const MobileMessageThread& thread, const fs::path& outputURL) {
    // commit runs only after every chunk has been written, so an exception on the way skips it.
    MobileExportFile file(outputURL);
    // Written in chunks of some hundred rows: a long thread's text is never held whole.
    constexpr std::size_t chunkBytes = 64 * 1024;
    std::string chunk(csvHeader);
    for (const auto& message : thread.messages) {
        appendCSVRow(chunk, message);
        // Once the chunk reaches 64 KiB it is written and emptied. The header goes out with the
        // first chunk.
        if (chunk.size() >= chunkBytes) {
            file.write(chunk);
            chunk.clear();
        }
    }
    // Writes the remainder, which may be empty; for an empty thread this is just the header.
    file.write(chunk);
    file.commit();
}

MobileTranscriptExporter::PDFExport MobileTranscriptExporter::exportThreadToPDF(
    const MobileMessageThread& thread, std::string_view deviceLabel, const fs::path& outputURL,
    const std::function<void(std::string_view)>& onProgress) {
    MobileExportFile file(outputURL);
    // Renders in the current language, with the PDF bytes going to the file as cairo produces
    // them. commit runs only once rendering has returned.
    const auto pdf = renderPDF(
        thread, deviceLabel, QuorLanguage::current(), [&](std::string_view bytes) { file.write(bytes); }, onProgress);
    file.commit();
    return pdf;
}

// Bubbles start at the first page's top, and later pages begin at laterPageTop.
MobileTranscriptExporter::BubblePlacer::BubblePlacer() : cursor_(firstPageTop) {}

void MobileTranscriptExporter::BubblePlacer::nextPage() {
    ++page_;
    cursor_ = laterPageTop;
    pageHasBubbles_ = false;
}

// Returns one message's bubbles page by page, moving the cursor down past each bubble plus
// bubbleGap. Example: 12 points of text at cursor 80 needs 40, and 80 - 40 < 48, so a new page
// starts and the bubble spans 726 to 766.
std::vector<MobileTranscriptExporter::Bubble> MobileTranscriptExporter::BubblePlacer::place(
    std::size_t index, const MessageMeasure& message) {
    std::vector<Bubble> bubbles;
    const auto add = [&](std::size_t first, std::size_t count, double textHeight, bool continued) {
        const double height = bubbleHeightFor(textHeight);
        bubbles.push_back({page_, index, first, count, continued,
                           message.isFromMe ? columnX + columnWidth - bubbleWidth : columnX, cursor_ - height, height});
        cursor_ -= height + bubbleGap;
        pageHasBubbles_ = true;
    };
    const auto& lines = message.lineHeights;
    double total = 0;
    for (const double h : lines) total += h;
    const double height = bubbleHeightFor(total);
    if (cursor_ - height < bottomMargin) {
        // Only a message taller than a whole later page (766 - 48 = 718 points) is split. Shorter
        // ones move whole to the next page.
        if (height > laterPageTop - bottomMargin) {
            // Taller than a page: fill fresh pages with as many lines as fit, in bubbles of their own.
            if (pageHasBubbles_) nextPage();
            std::size_t first = 0;
            while (first < lines.size()) {
                // Each piece always takes its first line, even if that line alone overflows, so
                // the loop always advances.
                std::size_t count = 1;
                double chunk = lines[first];
                while (first + count < lines.size() &&
                       cursor_ - bubbleHeightFor(chunk + lines[first + count]) >= bottomMargin) {
                    chunk += lines[first + count];
                    ++count;
                }
                add(first, count, chunk, first > 0);
                first += count;
                if (first < lines.size()) nextPage();
            }
            return bubbles;
        }
        nextPage();
    }
    // The message fits, or has moved to a fresh page, so it gets one bubble with every line.
    add(0, lines.size(), total, false);
    return bubbles;
}

// Places bubbles only, from measured line heights, using a fresh placer the same way renderPDF
// does.
std::vector<MobileTranscriptExporter::Bubble> MobileTranscriptExporter::placeBubbles(
    const std::vector<MessageMeasure>& messages) {
    std::vector<Bubble> bubbles;
    BubblePlacer placer;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        auto placed = placer.place(index, messages[index]);
        bubbles.insert(bubbles.end(), placed.begin(), placed.end());
    }
    return bubbles;
}

MobileTranscriptExporter::PDFExport MobileTranscriptExporter::renderPDF(
    const MobileMessageThread& thread, std::string_view deviceLabel, QuorLanguage language,
    const std::function<void(std::string_view)>& sink, const std::function<void(std::string_view)>& onProgress) {
    // The fingerprint is computed first, because the header and every footer print a prefix of it.
    PDFExport result{fingerprint(thread), 0};
    const std::size_t steps = std::max<std::size_t>(1, thread.messages.size());
    // 101 is never a computed percent, so the first call to advance always reports.
    std::size_t lastPercent = 101;
    const auto advance = [&](std::size_t done) {
        // Example with 3 messages: 33%, 66%, then 100%. An empty thread reports nothing, since
        // advance is never called.
        const std::size_t percent = done * 100 / steps;
        if (!onProgress || percent == lastPercent) return;
        lastPercent = percent;
        onProgress(std::to_string(percent) + "%\n");
    };
    PDFPainter painter(sink);
    const std::string title =
        "Tirsel Archive · " + std::string(rawValue(thread.source)) + " — " + thread.title;
    // The metadata title is flattened to one line, as the drawn title is.
    painter.setTitle(oneLine(title));

    const std::unique_ptr<icu::DateFormat> dateFormat(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, language.locale()));
    // Appended to the heading of every piece of a split message after the first.
    const std::string continued = " " + quorText("(continued)", "(devamı)", language);

    const std::string footerTail = "  ·  Generated offline by Halvenor Tirsel  ·  SHA-256 " + result.fingerprint.substr(0, 24);
    // Texts repeated on every page count their undrawn characters once, on the first.
    const auto beginPage = [&](int page) {
        // The title is drawn at 14 points on the first page and at 10 points on later ones.
        const std::size_t undrawnTitle =
            painter.text(title, sansBold(page == 1 ? 14 : 10), titleColour, columnX, 776, columnWidth, 22);
        if (page == 1) {
            result.undrawnCharacters += undrawnTitle;
            result.undrawnCharacters +=
                painter.text(std::string(deviceLabel) + "  ·  Messages: " + std::to_string(thread.messageCount) +
                                 "  ·  SHA-256: " + result.fingerprint.substr(0, 16) + "…",
                             mono(8.5), gray(0.4), columnX, 758, columnWidth, 14);
        }
        painter.rule(page == 1 ? 752 : 780);
        painter.text("Page " + std::to_string(page) + footerTail, mono(7.5), gray(0.5), columnX, 18, columnWidth, 12);
    };

    int page = 1;
    beginPage(page);
    BubblePlacer placer;
    // One message at a time: laid out, placed and drawn before the next takes its turn in the same layout.
    const LayoutPtr layout = painter.layout(sans(10.5), bodyWidth);
    for (std::size_t index = 0; index < thread.messages.size(); ++index) {
        const auto& message = thread.messages[index];
        pango_layout_set_text(layout.get(), message.body.data(), static_cast<int>(message.body.size()));
        MessageMeasure measure{message.isFromMe, {}};
        std::vector<BodyLine> lines;
        // An empty body has no text to measure: the bubble takes its least height.
        if (!message.body.empty()) lines = bodyLines(layout.get());
        for (const auto& line : lines) measure.lineHeights.push_back(static_cast<double>(line.height) / PANGO_SCALE);
        // Counted once per message, however many bubbles the message is split into.
        result.undrawnCharacters += undrawnGlyphs(layout.get());

        // Own messages are headed "Me" and others by their sender label, followed by the formatted
        // time.
        const std::string heading = (message.isFromMe ? std::string("Me") : message.senderLabel) + "  ·  " +
                                    headingDate(dateFormat.get(), message.timestamp);
        for (const auto& bubble : placer.place(index, measure)) {
            // Placer pages only grow, so pages are closed and new ones begun until the painter
            // catches up. A split message can advance several pages this way.
            while (page < bubble.page) {
                painter.endPage();
                beginPage(++page);
            }
            // bubble.bottom is in bottom-left coordinates, so the bubble's top is bottom + height.
            const double top = bubble.bottom + bubble.height;
            painter.bubble(bubble.x, bubble.bottom, bubble.height, message.isFromMe ? ownBubble : otherBubble);
            const std::size_t undrawnHeading =
                painter.text(bubble.continued ? heading + continued : heading, sansBold(8.5), gray(0.35),
                             bubble.x + 10, top - 16, bubbleWidth - 20, 12);
            // Only the first piece's heading is counted, since continued pieces repeat it.
            if (!bubble.continued) result.undrawnCharacters += undrawnHeading;
            // An empty body has no lines, so only its heading is drawn.
            if (bubble.lineCount > 0) painter.lines(lines, bubble.firstLine, bubble.lineCount, bubble.x + 10, top - 16);
        }
        advance(index + 1);
    }
    // The last page is shown even for an empty thread, which yields one page with just the header
    // and footer.
    painter.endPage();
    // Any sink or cairo error is thrown only now, after every page has been drawn.
    painter.finish();
    return result;
}

}  // namespace corvane
