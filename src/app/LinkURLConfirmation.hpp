#pragma once

#include <functional>
#include <string>

#include "core/models/LinkURLCommand.hpp"
#include "kit/localization/QuorLanguage.hpp"

class QMessageBox;

namespace corvane::LinkURLConfirmation {

// What a link's command would do, as a question to the person (the commands that
// LinkURLCommand::needsConfirmation names; the others get a general question).
std::string question(const LinkURLCommand& command, QuorLanguage language);

// Asks in a dialog of its own, in front of every window: "Allow" answers true; "Don't
// Allow" (the default button), Escape and closing answer false. Returns the dialog,
// which deletes itself once answered.
QMessageBox* ask(const LinkURLCommand& command, QuorLanguage language, std::function<void(bool)> answer);

}  // namespace corvane::LinkURLConfirmation
