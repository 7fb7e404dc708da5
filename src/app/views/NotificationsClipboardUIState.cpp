/*
 * Setters for the inbox tab's search and compose text; each stores a new value and emits its
 * signal only when the value actually differs.
 */
#include "app/views/NotificationsClipboardUIState.hpp"

namespace corvane {

void NotificationsClipboardUIState::setSearchQuery(const QString& query) {
    if (query == searchQuery_) return;
    searchQuery_ = query;
    emit searchQueryChanged();
}

void NotificationsClipboardUIState::setComposeText(const QString& text) {
    if (text == composeText_) return;
    composeText_ = text;
    emit composeTextChanged();
}

}  // namespace corvane
