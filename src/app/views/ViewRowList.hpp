#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "kit/ui/QuorStyle.hpp"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

// A column of rows, one per key (an item's identity). A key's row is made once and kept, so a list
// that gains one item or is filtered makes no row twice; rows are made a page at a time as the
// list is scrolled, so long lists open at once.
class ViewRowList : public QWidget {
    Q_OBJECT

public:
    // Makes the row of the key at `index` of the keys given to `setRows`.
    using RowMaker = std::function<QWidget*(int index)>;

    explicit ViewRowList(QWidget* parent = nullptr);

    // Shows the rows of `keys` in this order; rows of other kept keys are hidden.
    void setRows(const QStringList& keys, RowMaker make);
    // Deletes the kept rows of keys that are not in `keys`.
    void retainOnly(const QSet<QString>& keys);
    // Deletes every row, e.g. when their texts change language.
    void clear();
    // Shows the next page of rows, if any remain.
    void showMore();

    void setPageSize(int rows) { pageSize_ = rows; }
    // Rows shown so far (at most the keys' count).
    int rowCount() const;
    QWidget* row(int index) const;
    bool hasMore() const { return limit_ < keys_.size(); }

private:
    void layOut();

    QVBoxLayout* layout_;
    QHash<QString, QWidget*> rows_;
    QStringList keys_;
    RowMaker make_;
    int pageSize_ = 40;
    int limit_ = 0;
};

// `list` in a borderless vertical scroll area of at least `minimumHeight`; scrolling near the end
// shows the list's next page.
QScrollArea* makeRowScrollArea(ViewRowList* list, int minimumHeight, QWidget* parent = nullptr);
// A row label for a text that came from outside (a phone, a file name): shown as it is, never as markup.
QLabel* makePlainRowLabel(const QString& text, QuorTextRole role, QWidget* parent = nullptr);

}  // namespace corvane
