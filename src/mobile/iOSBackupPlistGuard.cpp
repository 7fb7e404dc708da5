/*
 * Vets a property list's shape before libplist parses it. Binary lists are checked by BinaryWalk,
 * whose run reads the 32-byte trailer and validates its sizes and offsets. Its walk then visits
 * the object graph depth-first with an explicit stack. It tracks each object's state to catch
 * cycles, and each finished object's node count, so a shared object adds its whole subtree every
 * time it is referenced. XML lists are scanned tag by tag, counting elements and open nesting, and
 * accepts chooses between the two by the binary magic prefix.
 */
#include "mobile/iOSBackupPlistGuard.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace corvane {
namespace {

constexpr std::string_view binaryMagic = "bplist00";
constexpr std::size_t trailerSize = 32;

// A big-endian unsigned integer of `width` (1 ... 8) bytes at `at`; the caller checked the range.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Node sums stick at the maximum instead of wrapping, so a huge count is still caught by the limit
// checks.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The object references of one binary object: where they start and how many.
struct References {
    std::size_t start = 0;
    std::uint64_t count = 0;
};

class BinaryWalk {
public:
    explicit BinaryWalk(std::string_view bytes) : bytes_(bytes) {}

    bool run() {
        if (bytes_.size() < binaryMagic.size() + trailerSize || !bytes_.starts_with(binaryMagic)) return false;
        const std::size_t trailer = bytes_.size() - trailerSize;
        // The trailer holds six unused bytes, then the offset and reference widths, then the
        // object count, top object and offset-table position as 64-bit big-endian values.
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        const std::uint64_t objects = bigEndian(bytes_, trailer + 8, 8);
        const std::uint64_t top = bigEndian(bytes_, trailer + 16, 8);
        tableOffset_ = bigEndian(bytes_, trailer + 24, 8);
        // Objects and the offset table must lie before the trailer.
        end_ = trailer;
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        if (objects == 0 || objects > iOSBackupPlistGuard::maximumNodes || top >= objects) return false;
        // The table must hold an offset for each object; dividing rather than multiplying keeps
        // objects * offsetSize_ from overflowing.
        if (tableOffset_ < binaryMagic.size() || tableOffset_ > end_ || (end_ - tableOffset_) / offsetSize_ < objects)
            return false;
        objectCount_ = objects;
        state_.assign(objects, State::unvisited);
        nodes_.assign(objects, 0);
        return walk(top);
    }

private:
    enum class State : std::uint8_t { unvisited, open, done };
    struct Frame {
        std::uint64_t object;
        References references;
        std::uint64_t next = 0;
        // nodes starts at 1 for the object itself and gathers its children's totals.
        std::uint64_t nodes = 1;
    };

    // Reads the object's offset from the table, which run sized for every object, then decodes its
    // marker byte: the high nibble is the type and the low nibble the count.
    std::optional<References> referencesOf(std::uint64_t object) const {
        const std::uint64_t offset = bigEndian(bytes_, tableOffset_ + object * offsetSize_, offsetSize_);
        if (offset < binaryMagic.size() || offset >= end_) return std::nullopt;
        std::size_t at = offset;
        const unsigned marker = static_cast<unsigned char>(bytes_[at++]);
        const unsigned type = marker >> 4;
        // Arrays, both set forms and dictionaries hold references; everything else is a leaf.
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return References{};
        std::uint64_t count = marker & 0xF;
        // A low nibble of 15 means the count follows as an integer object, marker 0x1n with 2^n
        // bytes. Example: 0xDF 0x11 0x01 0x00 is a dictionary of 256 entries, so it has 512
        // references.
        if (count == 0xF) {
            if (at >= end_) return std::nullopt;
            const unsigned sizeMarker = static_cast<unsigned char>(bytes_[at++]);
            if ((sizeMarker >> 4) != 0x1 || (sizeMarker & 0xF) > 3) return std::nullopt;
            const std::size_t width = std::size_t{1} << (sizeMarker & 0xF);
            if (end_ - at < width) return std::nullopt;
            count = bigEndian(bytes_, at, width);
            at += width;
        }
        // A dictionary lists its keys' references, then its values'.
        const std::uint64_t perEntry = type == 0xD ? 2 : 1;
        // The references must fit between here and the trailer; dividing keeps count * refSize_
        // from overflowing.
        if (count > (end_ - at) / refSize_ / perEntry) return std::nullopt;
        return References{at, count * perEntry};
    }

    bool walk(std::uint64_t top) {
        std::vector<Frame> stack;
        // Marks an object open and pushes its frame; it fails when the object's references do not
        // parse.
        const auto open = [&](std::uint64_t object) {
            const auto references = referencesOf(object);
            if (!references) return false;
            state_[object] = State::open;
            stack.push_back({object, *references});
            return true;
        };
        if (!open(top)) return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // Once all references are visited, the object is done. Its total is stored for later
            // references to reuse and added to its parent.
            if (frame.next == frame.references.count) {
                state_[frame.object] = State::done;
                nodes_[frame.object] = frame.nodes;
                const std::uint64_t nodes = frame.nodes;
                stack.pop_back();
                if (!stack.empty()) stack.back().nodes = saturatingAdd(stack.back().nodes, nodes);
                if (nodes > iOSBackupPlistGuard::maximumNodes) return false;
                continue;
            }
            const std::uint64_t child = bigEndian(bytes_, frame.references.start + frame.next * refSize_, refSize_);
            ++frame.next;
            if (child >= objectCount_) return false;
            // A done child adds its stored total, so a shared object counts once per use. An open
            // child is still on the stack, so reaching it again closes a cycle.
            switch (state_[child]) {
                case State::done:
                    frame.nodes = saturatingAdd(frame.nodes, nodes_[child]);
                    if (frame.nodes > iOSBackupPlistGuard::maximumNodes) return false;
                    break;
                case State::open:
                    return false;  // a cycle
                case State::unvisited:
                    // The stack holds the current chain of nesting, so its size bounds the depth.
                    if (stack.size() >= iOSBackupPlistGuard::maximumDepth || !open(child)) return false;
                    break;
            }
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::size_t end_ = 0;
    std::uint64_t objectCount_ = 0;
    std::vector<State> state_;
    std::vector<std::uint64_t> nodes_;
};

}  // namespace

bool iOSBackupPlistGuard::acceptsBinary(std::string_view bytes) { return BinaryWalk(bytes).run(); }

bool iOSBackupPlistGuard::acceptsXML(std::string_view bytes) {
    std::size_t depth = 0;
    std::uint64_t elements = 0;
    std::size_t at = 0;
    // Moves past the terminator, or to the end when it never appears.
    const auto skipPast = [&](std::string_view terminator) {
        const std::size_t found = bytes.find(terminator, at);
        at = found == std::string_view::npos ? bytes.size() : found + terminator.size();
    };
    while ((at = bytes.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("<?")) {
            skipPast("?>");
        } else if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<!")) {
            // A declaration; an internal subset in brackets may hold '>' of its own.
            int brackets = 0;
            for (++at; at < bytes.size(); ++at) {
                if (bytes[at] == '[') ++brackets;
                if (bytes[at] == ']') --brackets;
                if (bytes[at] == '>' && brackets <= 0) break;
            }
            // Steps past the closing '>'; without one it steps past the end, and the loop stops.
            ++at;
        } else if (rest.starts_with("</")) {
            skipPast(">");
            // A closing tag at depth zero is ignored rather than refused.
            if (depth > 0) --depth;
        } else {
            // An opening tag; quoted attribute values may hold '>'.
            char quote = 0;
            std::size_t close = at + 1;
            for (; close < bytes.size(); ++close) {
                const char c = bytes[close];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (++elements > maximumNodes) return false;
            // Example: <true/> counts as an element but adds no depth, while <dict> adds one level
            // until its </dict>.
            const bool selfClosing = close < bytes.size() && bytes[close - 1] == '/';
            // The <plist> wrapper is one level more than the binary form has.
            if (!selfClosing && ++depth > maximumDepth + 1) return false;
            at = close + 1;
        }
    }
    return true;
}

bool iOSBackupPlistGuard::accepts(std::string_view bytes) {
    return bytes.starts_with(binaryMagic) ? acceptsBinary(bytes) : acceptsXML(bytes);
}

}  // namespace corvane
