#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "kit/process/QuorProcessRunner.hpp"

namespace corvane {

// QuorProcessRunner::run with `limit` as the time limit; when the run outlasts
// it, `throwTimeout` is given the limit in seconds as text ("0.3") and throws
// the service's own error in place of QuorProcessError::timedOut().
QuorProcessResult runWithinTimeLimit(QuorProcessRequest request, std::chrono::milliseconds limit,
                                     const std::function<void(const std::string& seconds)>& throwTimeout);

}  // namespace corvane
