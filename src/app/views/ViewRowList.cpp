#include "app/views/ViewRowList.hpp"

#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

ViewRowList::ViewRowList(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    layout_->addStretch(1);
}

void ViewRowList::clear() {
    // The last item is the stretch that keeps rows at the top.
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once, deleted later: a row's own button may be what asked for this.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void ViewRowList::addRow(QWidget* row) { layout_->insertWidget(layout_->count() - 1, row); }

int ViewRowList::rowCount() const { return layout_->count() - 1; }

QWidget* ViewRowList::row(int index) const {
    QLayoutItem* item = index >= 0 && index < rowCount() ? layout_->itemAt(index) : nullptr;
    return item ? item->widget() : nullptr;
}

}  // namespace corvane

namespace corvane {

QScrollArea* makeRowScrollArea(ViewRowList* list, int minimumHeight, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMinimumHeight(minimumHeight);
    area->setWidget(list);
    return area;
}

QLabel* makePlainRowLabel(const QString& text, QuorTextRole role, QWidget* parent) {
    auto* label = makeQuorLabel(text, role, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace corvane
