// Rows of a backup's message databases hold whatever the file holds: any
// dates, ids, flags and texts (not UTF-8, empty, huge keys) must decode into
// threads, CSV and a fingerprint without a crash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "mobile/MobileTranscriptExporter.hpp"
#include "mobile/iOSBackupRows.hpp"

namespace {

// Reads fixed-size values and "\x1f"-separated texts from the fuzz input.
class Input {
public:
    explicit Input(std::string_view bytes) : rest_(bytes) {}
    bool empty() const { return rest_.empty(); }
    template <typename T>
    T value() {
        T out{};
        const std::size_t n = std::min(sizeof(T), rest_.size());
        std::memcpy(&out, rest_.data(), n);
        rest_.remove_prefix(n);
        return out;
    }
    std::string text() {
        const auto end = rest_.find('\x1f');
        const std::string out(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return out;
    }

private:
    std::string_view rest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace corvane;
    Input input(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<iOSBackupRows::MessageRow> smsRows, whatsAppRows;
    while (!input.empty() && smsRows.size() + whatsAppRows.size() < 64) {
        const auto flags = input.value<std::uint8_t>();
        iOSBackupRows::MessageRow row;
        row.rowID = input.value<std::int64_t>();
        row.isFromMe = flags & 1;
        if (flags & 2) {
            row.date = iOSBackupRows::whatsAppDate(input.value<double>());
        } else {
            row.date = iOSBackupRows::messagesDate(input.value<std::int64_t>());
        }
        row.sender = input.text();
        row.text = input.text();
        row.chatKey = input.text();
        (void)iOSBackupRows::isFileID(row.chatKey);
        (flags & 2 ? whatsAppRows : smsRows).push_back(std::move(row));
    }
    auto threads = iOSBackupRows::messagesThreads(smsRows);
    for (auto& thread : iOSBackupRows::whatsAppThreads(whatsAppRows)) threads.push_back(std::move(thread));
    for (const auto& thread : threads) {
        (void)MobileTranscriptExporter::csvText(thread);
        (void)MobileTranscriptExporter::fingerprint(thread);
    }
    return 0;
}
