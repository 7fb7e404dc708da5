#pragma once

#include <QWidget>

#include "kit/ui/QuorStyle.hpp"

class QVBoxLayout;

namespace corvane {

// A column of rows that a view rebuilds whenever the list behind it changes.
class ViewRowList : public QWidget {
    Q_OBJECT

public:
    explicit ViewRowList(QWidget* parent = nullptr);

    // Deletes every row.
    void clear();
    void addRow(QWidget* row);
    int rowCount() const;
    QWidget* row(int index) const;

private:
    QVBoxLayout* layout_;
};

}  // namespace corvane

class QScrollArea;

namespace corvane {

// `list` in a borderless vertical scroll area of at least `minimumHeight`.
QScrollArea* makeRowScrollArea(ViewRowList* list, int minimumHeight, QWidget* parent = nullptr);
// A row label for a text that came from outside (a phone, a file name): shown as it is, never as markup.
QLabel* makePlainRowLabel(const QString& text, QuorTextRole role, QWidget* parent = nullptr);

}  // namespace corvane
