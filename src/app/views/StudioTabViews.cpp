/*
 * Maps a studio tab to a new content widget owned by `parent`. Only the devices tab gets a real
 * view, which takes the view model and accent; every other tab gets a placeholder.
 */
#include "app/views/StudioTabViews.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/LinkStudioViewModel.hpp"
#include "app/views/DevicesMirrorTabView.hpp"
#include "kit/ui/QuorStyle.hpp"

namespace corvane {
namespace {

// Stands in for a tab whose view is not part of this build yet.
QWidget* makePendingTabView(LinkStudioTab tab, QWidget* parent) {
    auto* view = new QWidget(parent);
    // The object name joins a fixed prefix with the tab's raw value, so each placeholder can be
    // found by name.
    view->setObjectName(QStringLiteral("pendingTab_") + toQString(rawValue(tab)));
    auto* layout = new QVBoxLayout(view);
    auto* label = makeQuorLabel(toQString(rawValue(tab)), QuorTextRole::muted, view);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return view;
}

}  // namespace

QWidget* makeStudioTabView(LinkStudioTab tab, LinkStudioViewModel& viewModel, const QColor& accent, QWidget* parent) {
    switch (tab) {
        case LinkStudioTab::devices: return new DevicesMirrorTabView(viewModel, accent, parent);
        case LinkStudioTab::companion:
        case LinkStudioTab::notifications:
        case LinkStudioTab::display:
        case LinkStudioTab::settings: return makePendingTabView(tab, parent);
    }
    // Reached only for a value outside the listed enumerators, which still gets a placeholder
    // rather than a null widget.
    return makePendingTabView(tab, parent);
}

}  // namespace corvane
