/*
 * Runs a process request under a given time limit; a time-out goes to the caller's callback to
 * become its own error, and every other process error is rethrown unchanged.
 */
#include "kit/process/QuorTimeLimitedRun.hpp"

#include "kit/foundation/Text.hpp"

namespace corvane {

QuorProcessResult runWithinTimeLimit(QuorProcessRequest request, std::chrono::milliseconds limit,
                                     const std::function<void(const std::string& seconds)>& throwTimeout) {
    request.timeLimit = limit;
    try {
        return QuorProcessRunner::run(request);
    } catch (const QuorProcessError& error) {
        if (error.kind() != QuorProcessError::Kind::timedOut) throw;
        throwTimeout(text::formatShortest(static_cast<double>(limit.count()) / 1000.0));
        // Reached only when throwTimeout returns without throwing; the original time-out error
        // then propagates.
        throw;
    }
}

}  // namespace corvane
