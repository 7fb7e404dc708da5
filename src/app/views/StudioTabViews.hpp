#pragma once

#include <QColor>

#include "app/LinkStudioTab.hpp"

class QWidget;

namespace corvane {

class LinkStudioViewModel;

// The content view of one studio tab, created anew each time the tab is shown.
QWidget* makeStudioTabView(LinkStudioTab tab, LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent);

}  // namespace corvane
