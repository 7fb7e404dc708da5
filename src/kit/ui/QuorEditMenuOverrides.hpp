#pragma once

#include <functional>

namespace corvane {

// Handlers that take the Edit menu's items over from the focused widget. While a
// text field has the focus its own editing still wins. Each may be left empty.
struct QuorEditMenuOverrides {
    std::function<void()> undo;
    std::function<bool()> canUndo;
    std::function<void()> redo;
    std::function<bool()> canRedo;
    std::function<void()> cut;
    std::function<void()> copy;
    std::function<void()> paste;
    // The Edit menu shows "Duplicate" only when this is given.
    std::function<void()> duplicate;
    std::function<void()> selectAll;
};

}  // namespace corvane
