#pragma once

#include <vector>

#include "kit/ui/QuorMenuElement.hpp"

namespace corvane {

// One extra top-level menu of the main menu, between Edit and Window.
struct QuorCustomMenu {
    QuorMenuElement::TitleProvider title;
    std::vector<QuorMenuElement> elements;
};

}  // namespace corvane
