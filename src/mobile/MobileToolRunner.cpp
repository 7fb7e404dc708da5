/*
 * Locates the external tools and runs them in two ways. Queries are cancelled by a watcher thread
 * after a stretch with no output, while long runs go straight to QuorProcessRunner with the
 * caller's callback and cancellation. Identifiers and remote paths are checked before they reach
 * an argument list, and failed results become MobileCoreError::commandFailed texts.
 */
#include "mobile/MobileToolRunner.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/foundation/Text.hpp"
#include "kit/foundation/Utf8.hpp"
#include "kit/process/QuorBinaryLocator.hpp"
#include "mobile/MobileCoreError.hpp"

namespace corvane {

std::optional<std::filesystem::path> MobileToolRunner::locate(std::string_view name,
                                                              const std::vector<std::string>& extraDirectories) const {
    // The leading folders are copied so the options stay unchanged. The extra folders are searched
    // after them.
    auto directories = options_.leadingSearchDirectories;
    directories.insert(directories.end(), extraDirectories.begin(), extraDirectories.end());
    return QuorBinaryLocator::locate(name, options_.resourcesDirectory, directories);
}

namespace {

// Cancels a run once it has written nothing for `limit`; every piece of output restarts the wait.
class SilenceWatch {
public:
    SilenceWatch(std::chrono::milliseconds limit, std::shared_ptr<QuorProcessCancellation> cancellation)
        : limit_(limit), cancellation_(std::move(cancellation)), heardAt_(std::chrono::steady_clock::now()),
          watcher_([this](std::stop_token stop) { watch(stop); }) {}
    // watcher_ is declared last, so it is destroyed and joined first, before the lock and
    // condition it waits on go away.
    ~SilenceWatch() {
        watcher_.request_stop();
        wake_.notify_all();
    }

    // Called by the output callback for each piece of output. The watcher reads the new time on
    // its next wake.
    void heard() {
        std::lock_guard guard(lock_);
        heardAt_ = std::chrono::steady_clock::now();
    }
    bool fired() const {
        std::lock_guard guard(lock_);
        return fired_;
    }

private:
    void watch(const std::stop_token& stop) {
        std::unique_lock guard(lock_);
        while (!stop.stop_requested()) {
            // The deadline is recomputed on every wake, so output heard in the meantime pushes it
            // further on.
            const auto deadline = heardAt_ + limit_;
            if (std::chrono::steady_clock::now() >= deadline) {
                // fired_ is set under the lock before cancelling, so runQuery can tell this
                // cancellation from any other. The cancellation itself is requested with no lock
                // held.
                fired_ = true;
                guard.unlock();
                cancellation_->cancel();
                return;
            }
            // The predicate never holds. The wait ends at the deadline, on a stop request or on a
            // spurious wake, and the loop then checks again.
            wake_.wait_until(guard, stop, deadline, [] { return false; });
        }
    }

    const std::chrono::milliseconds limit_;
    std::shared_ptr<QuorProcessCancellation> cancellation_;
    mutable std::mutex lock_;
    std::condition_variable_any wake_;
    std::chrono::steady_clock::time_point heardAt_;
    bool fired_ = false;
    std::jthread watcher_;  // last: started once the rest exists
};

}  // namespace

QuorProcessResult MobileToolRunner::runQuery(const std::filesystem::path& tool, std::vector<std::string> arguments) const {
    QuorProcessRequest request;
    request.executable = tool;
    request.arguments = std::move(arguments);
    request.cancellation = std::make_shared<QuorProcessCancellation>();
    // The silence clock starts here, before the process is launched.
    SilenceWatch silence(options_.queryTimeout, request.cancellation);
    request.onOutput = [&silence](std::string_view) { silence.heard(); };
    try {
        return QuorProcessRunner::run(request);
    } catch (const QuorProcessError& error) {
        // Errors other than cancellation pass through unchanged, as do cancellations the watch did
        // not cause.
        if (error.kind() != QuorProcessError::Kind::cancelled || !silence.fired()) throw;
        // Example: the default 20'000 ms limit becomes 20.0 seconds in the message.
        const std::string seconds = text::formatShortest(static_cast<double>(options_.queryTimeout.count()) / 1000.0);
        const std::string name = tool.filename().string();
        throw MobileCoreError::commandFailed(
            name + " sent nothing for " + seconds + " seconds and was stopped.",
            name + " " + seconds + " saniye boyunca hiçbir şey göndermedi ve durduruldu.");
    }
}

QuorProcessResult MobileToolRunner::runLong(const std::filesystem::path& tool, std::vector<std::string> arguments,
                                            std::function<void(std::string_view)> onOutput,
                                            std::shared_ptr<QuorProcessCancellation> cancellation) const {
    QuorProcessRequest request;
    request.executable = tool;
    request.arguments = std::move(arguments);
    request.onOutput = std::move(onOutput);
    request.cancellation = std::move(cancellation);
    // There is no watch here, so only the caller's cancellation, if one is given, ends the run
    // early.
    return QuorProcessRunner::run(request);
}

void MobileToolRunner::checkDeviceIdentifier(std::string_view identifier) {
    // Example: "" and "-s" are refused at once, and "ab cd" is refused by the loop below.
    bool acceptable = !identifier.empty() && !identifier.starts_with('-');
    for (std::size_t pos = 0; acceptable && pos < identifier.size();) {
        const char32_t c = utf8::next(identifier, pos);
        // Each decoded code point is checked: white space, C0 control characters and DEL are
        // refused.
        if (text::isWhiteSpace(c) || c < 0x20 || c == 0x7F) acceptable = false;
    }
    if (acceptable) return;
    // The refused value is passed through utf8::repair before it is quoted in the message.
    const std::string shown = utf8::repair(identifier);
    throw MobileCoreError::commandFailed(
        "'" + shown + "' is not a device serial or UDID: it must not be empty, begin with \"-\" or hold white space.",
        "'" + shown + "' bir cihaz seri numarası veya UDID değil: boş olamaz, \"-\" ile başlayamaz ve boşluk içeremez.");
}

void MobileToolRunner::checkRemotePath(std::string_view path) {
    // Spaces and other characters are allowed here. Only an empty path, a leading "-" or an
    // embedded NUL is refused.
    if (!path.empty() && !path.starts_with('-') && path.find('\0') == std::string_view::npos) return;
    const std::string shown = utf8::repair(path);
    throw MobileCoreError::commandFailed(
        "'" + shown + "' is not a usable path on the device: it must not be empty, begin with \"-\" or hold a NUL "
                      "character.",
        "'" + shown + "' cihazda kullanılabilir bir yol değil: boş olamaz, \"-\" ile başlayamaz ve NUL karakteri "
                      "içeremez.");
}

MobileCoreError MobileToolRunner::failure(const QuorProcessResult& result, std::string_view tool) {
    // The tool's own output is passed on as a single text. Only the exit-code fallback carries two
    // texts.
    if (std::string err = text::trim(result.stderrString()); !err.empty()) return MobileCoreError::commandFailed(err);
    if (std::string out = text::trim(result.stdoutString()); !out.empty()) return MobileCoreError::commandFailed(out);
    const std::string code = std::to_string(result.exitCode);
    return MobileCoreError::commandFailed(std::string(tool) + " exited with code " + code + ".",
                                          std::string(tool) + " " + code + " koduyla sonlandı.");
}

}  // namespace corvane
