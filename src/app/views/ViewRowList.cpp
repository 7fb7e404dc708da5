/*
 * Keeps a lazily filled column of row widgets keyed by item identity. `setRows` replaces the
 * ordered key list, and `layOut` re-inserts the first `limit_` rows above a trailing stretch,
 * creating only missing rows through the stored maker. `showMore`, driven by the scroll bar,
 * raises the limit a page at a time. Rows of keys no longer listed stay in `rows_`, hidden, until
 * `retainOnly` or `clear` deletes them.
 */
#include "app/views/ViewRowList.hpp"

#include <QLabel>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {
namespace {

// A repeated key gets its occurrence number after this separator, so every row stays one item's.
constexpr QChar repeatSeparator(0x1F);

// Out of the tree at once, deleted later: a row's own button may be what asked for this.
void discard(QWidget* row) {
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

}  // namespace

ViewRowList::ViewRowList(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    layout_->addStretch(1);
}

void ViewRowList::setRows(const QStringList& keys, RowMaker make) {
    keys_.clear();
    QHash<QString, int> seen;
    for (const QString& key : keys) {
        // For keys a, b, a the third becomes a plus the separator plus 1, so two equal keys map to
        // two rows in `rows_`.
        const int repeat = seen[key]++;
        keys_.append(repeat == 0 ? key : key + repeatSeparator + QString::number(repeat));
    }
    make_ = std::move(make);
    // The shown count never shrinks on a new key list: after scrolling to 80 rows, a refilter
    // keeps up to 80; only `clear` sets it back to zero, so the next call starts at one page.
    limit_ = std::max(limit_, pageSize_);
    layOut();
}

void ViewRowList::retainOnly(const QSet<QString>& keys) {
    for (auto it = rows_.begin(); it != rows_.end();) {
        // Comparing only the part before the separator keeps every repeated row of a retained key.
        if (keys.contains(it.key().section(repeatSeparator, 0, 0))) {
            ++it;
        } else {
            layout_->removeWidget(it.value());
            discard(it.value());
            it = rows_.erase(it);
        }
    }
}

void ViewRowList::clear() {
    for (QWidget* row : std::as_const(rows_)) {
        layout_->removeWidget(row);
        discard(row);
    }
    rows_.clear();
    keys_.clear();
    make_ = {};
    limit_ = 0;
}

void ViewRowList::showMore() {
    if (!hasMore()) return;
    limit_ += pageSize_;
    layOut();
}

int ViewRowList::rowCount() const { return static_cast<int>(std::min<qsizetype>(limit_, keys_.size())); }

QWidget* ViewRowList::row(int index) const {
    return index >= 0 && index < rowCount() ? rows_.value(keys_[index]) : nullptr;
}

void ViewRowList::layOut() {
    // The last layout item is the stretch that keeps rows at the top.
    while (layout_->count() > 1) delete layout_->takeAt(0);
    const int shown = rowCount();
    QSet<QWidget*> visible;
    for (int i = 0; i < shown; ++i) {
        QWidget*& row = rows_[keys_[i]];
        // A row is made only the first time its key is shown; `make_` gets its position in the
        // current key list.
        if (!row) row = make_(i);
        layout_->insertWidget(i, row);
        visible.insert(row);
    }
    for (QWidget* row : std::as_const(rows_)) row->setVisible(visible.contains(row));
}

QScrollArea* makeRowScrollArea(ViewRowList* list, int minimumHeight, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setMinimumHeight(minimumHeight);
    area->setWidget(list);
    QScrollBar* bar = area->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, list, [list, bar](int value) {
        // With a maximum of 1000 and a page step of 200, the next page loads once the value
        // reaches 900.
        if (value >= bar->maximum() - bar->pageStep() / 2) list->showMore();
    });
    return area;
}

QLabel* makePlainRowLabel(const QString& text, QuorTextRole role, QWidget* parent) {
    auto* label = makeQuorLabel(text, role, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace corvane
