/*
 * Setter that stores the flag and emits its signal only on a real change.
 */
#include "app/views/CompanionQRUIState.hpp"

namespace corvane {

void CompanionQRUIState::setShareDropTargeted(bool targeted) {
    if (targeted == isShareDropTargeted_) return;
    isShareDropTargeted_ = targeted;
    emit isShareDropTargetedChanged();
}

}  // namespace corvane
