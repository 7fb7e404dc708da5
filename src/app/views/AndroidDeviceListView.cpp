/*
 * Shows Android devices as rows of a QListView that a custom delegate paints instead of item
 * widgets. setDevices copies the devices, without their poll time, into the private
 * AndroidDeviceRowModel, which serves the rows and their text roles. DeviceRowDelegate reads the
 * model's vectors directly, and the view's selected serial, drop row and accent, to size and paint
 * each row. Selection is kept as a serial in the view, not in Qt's selection model. A click,
 * Space/Enter or a file drop is turned into a device and passed to the onSelect or onDropFiles
 * callback.
 */
#include "app/views/AndroidDeviceListView.hpp"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QUrl>

#include "kit/ui/QuorGlassTokens.hpp"
#include "kit/ui/QuorStyle.hpp"
#include "kit/ui/QuorSymbol.hpp"

namespace corvane {

// A null mime data or a drag with no local-file URLs gives an empty vector; the drag and drop
// handlers treat empty as "refuse".
std::vector<std::filesystem::path> droppedLocalFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (!data) return files;
    for (const auto& url : data->urls())
        if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

// Takes the device by value so the caller's copy keeps its lastSeen. Two polls that differ only in
// that time then compare equal, and setDevices can skip the model reset.
AndroidDevice shownDeviceFacts(AndroidDevice device) {
    device.lastSeen = {};
    return device;
}

namespace {

using T = QuorGlassTokens;

// One pill under the device name: a symbol name for QuorSymbol::icon, its label, and the colour
// used for both.
struct Chip {
    std::string_view symbol;
    QString text;
    QColor colour;  // text and symbol
};

// The telemetry chips of a row; each only when its fact is known.
std::vector<Chip> chipsOf(const AndroidDevice& device, QuorLanguage language) {
    std::vector<Chip> chips;
    // Chips are pushed in a fixed order: version, battery, resolution, Wi-Fi address, state.
    // layChips places them in that order.
    if (device.androidVersion) chips.push_back({"cpu", "Android " + QString::fromStdString(*device.androidVersion), T::textSecondary()});
    // The battery text is built as level, then "%", then " ⚡" while charging, then " ·
    // temperature" when formattedTemperature yields a value. For example, level 80 while charging
    // gives "80% ⚡". Levels above 20 are coloured success; 20 and below are coloured warning.
    if (device.battery) {
        QString battery = QString::number(device.battery->level) + QLatin1Char('%');
        if (device.battery->isCharging) battery += QStringLiteral(" ⚡");
        if (const auto temperature = device.battery->formattedTemperature())
            battery += QStringLiteral(" · ") + QString::fromStdString(*temperature);
        chips.push_back({"battery.75percent", battery, device.battery->level > 20 ? T::success() : T::warning()});
    }
    if (device.resolution)
        chips.push_back({"aspectratio", QString::fromStdString(device.resolution->displayString()), T::textSecondary()});
    if (device.wifiIP) chips.push_back({"network", QString::fromStdString(*device.wifiIP), T::textSecondary()});
    // A state chip appears only for a device that is not ready. The stateChipRole in data applies
    // the same rule, returning an empty string for ready devices.
    if (!device.state.isReady())
        chips.push_back({"exclamationmark.triangle", QString::fromStdString(device.state.localizedLabel(language)), T::warning()});
    return chips;
}

struct Badge {
    QString text;
    QColor colour;
};

// The LIVE badge comes first and only for serials in the live set. The transport badge is always
// present, so a row has one or two badges.
std::vector<Badge> badgesOf(const AndroidDevice& device, bool live, QuorLanguage language) {
    std::vector<Badge> badges;
    if (live) badges.push_back({quorUIText("LIVE", "CANLI", language), T::success()});
    badges.push_back({QString::fromStdString(localizedLabel(device.transport, language)), T::textSecondary()});
    return badges;
}

// Row geometry shared by painting and size hints.
constexpr int rowGap = 6;
// The padding is applied in full on the left and right, but as padding - 3 (9 px) at the top and
// bottom. sizeHint and paint both use these values, so the heights they compute agree.
constexpr int padding = 12;
// The height of the row's first line, which holds the transport symbol, the name and the badges.
constexpr int topLine = 22;
constexpr int chipHeight = 18;
constexpr int chipSpacing = 5;

// Copies the base font so the option's font stays unchanged. A pixel size is set rather than a
// point size, so row geometry does not follow screen DPI.
QFont sizedFont(const QFont& base, int pixels, bool bold) {
    QFont font(base);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The fixed parts must match paint: a 6 px left inset, an 11 px symbol, a 4 px gap before the
// text, and a 7 px right inset. That is 28 px plus the text advance; for example, 60 px of text
// gives an 88 px chip.
int chipWidth(const QFontMetrics& metrics, const Chip& chip) { return 6 + 11 + 4 + metrics.horizontalAdvance(chip.text) + 7; }

// Where each chip goes inside `width`, wrapping onto new lines.
std::vector<QRect> layChips(const std::vector<Chip>& chips, const QFontMetrics& metrics, int width) {
    // Each rect is relative to the top-left of the chip area, and the rects are in the same order
    // as the chips. paint translates each one by its origin.
    std::vector<QRect> places;
    int x = 0;
    int y = 0;
    for (const auto& chip : chips) {
        // A chip wider than the whole area is clamped to the area's width, so it gets a line of
        // its own and paint elides its text.
        const int w = std::min(chipWidth(metrics, chip), width);
        // A line breaks only when it already holds a chip, so the first chip never causes a wrap.
        // For example, with width 300 and chips of 88, 120 and 100: x goes 0, then 93, then 218.
        // The third chip would end at 318, so it wraps to y = 22 (chipHeight + 4).
        if (x > 0 && x + w > width) {
            x = 0;
            y += chipHeight + 4;
        }
        places.emplace_back(x, y, w, chipHeight);
        x += w + chipSpacing;
    }
    return places;
}

}  // namespace

// A flat list model. Its public devices, live and language members are read directly by the
// delegate and the view, and they change only through replace, which resets the model.
class AndroidDeviceRowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : static_cast<int>(devices.size()); }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rows that are past the end, or indices that are not valid, give an empty QVariant for
        // every role.
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto& device = devices[static_cast<std::size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole: return QString::fromStdString(device.displayName());
            // The accessible text is the display name, then the badges, then the chip texts, all
            // joined with ", ". This matches the order in which they are painted.
            case Qt::AccessibleTextRole: {
                QStringList parts{QString::fromStdString(device.displayName())};
                for (const auto& badge : badgesOf(device, live.contains(device.serial), language)) parts.push_back(badge.text);
                for (const auto& chip : chipsOf(device, language)) parts.push_back(chip.text);
                return parts.join(QStringLiteral(", "));
            }
            case AndroidDeviceListView::serialRole: return QString::fromStdString(device.serial);
            case AndroidDeviceListView::chipsRole: {
                QStringList texts;
                for (const auto& chip : chipsOf(device, language)) texts.push_back(chip.text);
                return texts;
            }
            case AndroidDeviceListView::stateChipRole:
                return device.state.isReady() ? QString() : QString::fromStdString(device.state.localizedLabel(language));
            case AndroidDeviceListView::badgesRole: {
                QStringList texts;
                for (const auto& badge : badgesOf(device, live.contains(device.serial), language)) texts.push_back(badge.text);
                return texts;
            }
            default: return {};
        }
    }

    // Everything is swapped in between begin/endResetModel. Any existing QModelIndex becomes
    // invalid, which is why setDevices saves the current serial first. The view then asks the
    // delegate for every row's size again.
    void replace(std::vector<AndroidDevice> newDevices, std::set<std::string> newLive, QuorLanguage newLanguage) {
        beginResetModel();
        devices = std::move(newDevices);
        live = std::move(newLive);
        language = newLanguage;
        endResetModel();
    }

    std::vector<AndroidDevice> devices;
    std::set<std::string> live;
    QuorLanguage language = QuorLanguage::en;
};

namespace {

class DeviceRowDelegate : public QStyledItemDelegate {
public:
    DeviceRowDelegate(AndroidDeviceListView* view, AndroidDeviceRowModel* model)
        : QStyledItemDelegate(view), view_(view), model_(model) {}

    // Chips are laid out at the same width that paint uses, so the chip block height matches what
    // is drawn. Adding one to bottom() gives the block's full height (QRect bottom is inclusive),
    // and 6 is the gap below the top line. One chip line gives 24, so the row is 6 + 9 + 22 + 24 +
    // 9 = 70 px. With no chips the row is 46 px.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& device = model_->devices[static_cast<std::size_t>(index.row())];
        const QFontMetrics metrics(sizedFont(option.font, 11, false));
        const auto places = layChips(chipsOf(device, model_->language), metrics, chipArea(option.rect.width()));
        const int chips = places.empty() ? 0 : places.back().bottom() + 1 + 6;
        return {option.rect.width(), rowGap + padding - 3 + topLine + chips + padding - 3};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& device = model_->devices[static_cast<std::size_t>(index.row())];
        const auto language = model_->language;
        // The highlight comes from the view's selected serial, not from option.state. The view
        // uses NoSelection, so Qt never marks a row as selected.
        const bool selected = view_->selectedSerial() == device.serial;
        // The focus ring needs the item focus flag and also needs the list itself to have focus,
        // so it disappears when focus leaves the list.
        const bool focused = option.state & QStyle::State_HasFocus && view_->hasFocus();
        const bool targeted = view_->dropTargetRow() == index.row();
        const QColor& accent = view_->accent();

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The bottom is cut back by rowGap, which leaves a transparent 6 px gap between stacked
        // rows. sizeHint counts that gap in the row height.
        const QRectF frame = QRectF(option.rect).adjusted(1, 1, -1, -1 - rowGap);
        // A drop target gets a slightly stronger tint (alpha 60) than a row that is only selected
        // (alpha 46). Every other row uses the plain surface colour.
        painter->setBrush(selected || targeted ? QColor(accent.red(), accent.green(), accent.blue(), targeted ? 60 : 46)
                                               : T::surface1());
        QColor border = selected || targeted ? accent : T::borderSubtle();
        if (selected || targeted) border.setAlphaF(0.65F);
        // When the row has focus, a 2 px accent pen replaces the normal border.
        painter->setPen(focused ? QPen(accent, 2) : QPen(border, 1));
        painter->drawRoundedRect(frame, 10, 10);

        // This inner rect has the same width as chipArea gives for the row (rect width − 2 − 24),
        // unless chipArea's 60 px minimum applies.
        const QRect inner = frame.toRect().adjusted(padding, padding - 3, -padding, -(padding - 3));
        const int symbolSize = 14;
        const QColor transportColour = device.state.isReady() ? T::success() : T::warning();
        // The pixmap is requested at the device pixel ratio so the 14 px symbol stays sharp on
        // high-DPI screens.
        painter->drawPixmap(QRect(inner.left(), inner.top() + 4, symbolSize, symbolSize),
                            QuorSymbol::icon(device.transport == AndroidTransport::wifi ? "wifi" : "cable.connector",
                                             transportColour)
                                .pixmap(QSize(symbolSize, symbolSize), painter->device()->devicePixelRatioF()));

        // Badges from the right end of the top line.
        const QFont badgeFont = sizedFont(option.font, 10, true);
        const QFontMetrics badgeMetrics(badgeFont);
        int right = inner.right();
        painter->setFont(badgeFont);
        const auto badges = badgesOf(device, model_->live.contains(device.serial), language);
        // Badges are walked in reverse from the right edge, so the last badge (the transport) ends
        // up rightmost. Each badge is its text width plus 10, with 5 px between badges. When the
        // loop ends, `right` is where the name must stop.
        for (auto it = badges.rbegin(); it != badges.rend(); ++it) {
            const int width = badgeMetrics.horizontalAdvance(it->text) + 10;
            const QRectF box(right - width + 1, inner.top() + 3, width, 16);
            QColor fill = it->colour;
            fill.setAlphaF(0.15F);
            QColor edge = it->colour;
            edge.setAlphaF(0.5F);
            painter->setBrush(fill);
            painter->setPen(QPen(edge, 1));
            painter->drawRoundedRect(box, 6, 6);
            painter->setPen(it->colour);
            painter->drawText(box, Qt::AlignCenter, it->text);
            right -= width + 5;
        }

        const QFont nameFont = sizedFont(option.font, 13, true);
        painter->setFont(nameFont);
        painter->setPen(T::textPrimary());
        const int nameLeft = inner.left() + symbolSize + 7;
        // The name fills the space from just after the symbol to 4 px before the leftmost badge.
        // The width is clamped at zero, and the text is elided on the right to fit.
        const QRect nameBox(nameLeft, inner.top(), std::max(0, right - nameLeft - 4), topLine);
        painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(QString::fromStdString(device.displayName()), Qt::ElideRight,
                                                            nameBox.width()));

        const QFont chipFont = sizedFont(option.font, 11, false);
        const QFontMetrics chipMetrics(chipFont);
        painter->setFont(chipFont);
        const auto chips = chipsOf(device, language);
        // The same call and width as in sizeHint, so the places line up with the reserved height.
        // The origin sits 6 px below the top line.
        const auto places = layChips(chips, chipMetrics, chipArea(option.rect.width()));
        const QPoint origin(inner.left(), inner.top() + topLine + 6);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const QRect box = places[i].translated(origin);
            painter->setPen(Qt::NoPen);
            painter->setBrush(T::surface2());
            painter->drawRoundedRect(QRectF(box), 6, 6);
            painter->drawPixmap(QRect(box.left() + 6, box.top() + 3, 11, 11),
                                QuorSymbol::icon(chips[i].symbol, chips[i].colour)
                                    .pixmap(QSize(11, 11), painter->device()->devicePixelRatioF()));
            painter->setPen(chips[i].colour);
            // This inset must match the fixed parts of chipWidth, so text elided here fits the
            // width the layout gave the chip.
            const QRect text = box.adjusted(6 + 11 + 4, 0, -7, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              chipMetrics.elidedText(chips[i].text, Qt::ElideRight, text.width()));
        }
        // Restores the painter state saved above, so brush, pen, font and render hints do not leak
        // into the next row.
        painter->restore();
    }

private:
    // The row width minus the 1 px frame inset on each side and the horizontal padding. It never
    // goes below 60 px, so very narrow rows still lay out chips.
    static int chipArea(int rowWidth) { return std::max(60, rowWidth - 2 - 2 * padding); }

    AndroidDeviceListView* view_;
    AndroidDeviceRowModel* model_;
};

}  // namespace

AndroidDeviceListView::AndroidDeviceListView(const QColor& accent, QWidget* parent)
    : QListView(parent), accent_(accent), model_(new AndroidDeviceRowModel(this)) {
    setObjectName(QStringLiteral("deviceList"));
    setModel(model_);
    setItemDelegate(new DeviceRowDelegate(this, model_));
    // Qt's selection is turned off; the highlight follows selectedSerial_, which setSelectedSerial
    // changes.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height because chips wrap, so per-item size hints are needed.
    setUniformItemSizes(false);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"
                                 "QListView:focus { border: none; }"));
    viewport()->setAutoFillBackground(false);
}

AndroidDeviceListView::~AndroidDeviceListView() = default;

void AndroidDeviceListView::setDevices(const std::vector<AndroidDevice>& devices, const std::set<std::string>& liveSerials,
                                       QuorLanguage language) {
    std::vector<AndroidDevice> facts;
    facts.reserve(devices.size());
    for (const auto& device : devices) facts.push_back(shownDeviceFacts(device));
    // When nothing shown has changed, the model is left alone. This avoids a reset, which would
    // lose the scroll position and current index on every poll.
    if (facts == model_->devices && liveSerials == model_->live && language == model_->language) return;
    // The current row is remembered by serial before the reset and looked up again afterwards. If
    // that device is gone, indexOfSerial returns an invalid index and nothing is current.
    const QString current = currentIndex().data(serialRole).toString();
    model_->replace(std::move(facts), liveSerials, language);
    if (!current.isEmpty()) setCurrentIndex(indexOfSerial(current.toStdString()));
    fitHeight();
}

// Only a repaint is needed, because the delegate reads selectedSerial() each time it paints a row.
void AndroidDeviceListView::setSelectedSerial(const std::optional<std::string>& serial) {
    if (serial == selectedSerial_) return;
    selectedSerial_ = serial;
    viewport()->update();
}

// A linear search by serial. It returns an invalid index when no device has that serial.
QModelIndex AndroidDeviceListView::indexOfSerial(const std::string& serial) const {
    for (std::size_t i = 0; i < model_->devices.size(); ++i)
        if (model_->devices[i].serial == serial) return model_->index(static_cast<int>(i));
    return {};
}

void AndroidDeviceListView::fitHeight() {
    int height = 0;
    QStyleOptionViewItem option;
    option.initFrom(this);
    // Before the widget is first laid out, the viewport has no width, so 358 px is used to
    // estimate row heights.
    option.rect = QRect(0, 0, viewport()->width() > 0 ? viewport()->width() : 358, 0);
    // Stops adding rows once the total reaches 560 px, then caps it. Rows of 70 px, for example,
    // stop after eight rows and give 562 (560 + 2). The list scrolls past that point.
    for (int row = 0; row < model_->rowCount() && height < 560; ++row)
        height += itemDelegate()->sizeHint(option, model_->index(row)).height();
    setFixedHeight(std::min(height, 560) + 2);
}

void AndroidDeviceListView::select(const QModelIndex& index) {
    // A click on empty space, or an empty list, gives an invalid index, and then no callback runs.
    if (!index.isValid()) return;
    setCurrentIndex(index);
    if (onSelect) onSelect(model_->devices[static_cast<std::size_t>(index.row())]);
}

void AndroidDeviceListView::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first so focus and the current index are updated before the device is
    // reported.
    QListView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) select(indexAt(event->position().toPoint()));
}

void AndroidDeviceListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With no current row, the first row is used. If the list is empty, index(0) is invalid
        // and select does nothing.
        select(currentIndex().isValid() ? currentIndex() : model_->index(0));
        return;
    }
    QListView::keyPressEvent(event);
}

void AndroidDeviceListView::setDropRow(int row) {
    // Repaints only when the hovered row really changes, because drag moves arrive for every
    // pointer step.
    if (row == dropRow_) return;
    dropRow_ = row;
    viewport()->update();
}

void AndroidDeviceListView::dragEnterEvent(QDragEnterEvent* event) {
    // Drags that carry no local files are refused at once, so no row is ever highlighted for them.
    if (droppedLocalFiles(event->mimeData()).empty()) return event->ignore();
    event->acceptProposedAction();
    // An invalid index from empty space gives row -1, which means no highlight.
    setDropRow(indexAt(event->position().toPoint()).row());
}

void AndroidDeviceListView::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setDropRow(index.row());
    // Over empty space the move is ignored, so the cursor shows no drop there, even though the
    // drag was accepted on entry.
    if (index.isValid())
        event->acceptProposedAction();
    else
        event->ignore();
}

void AndroidDeviceListView::dragLeaveEvent(QDragLeaveEvent*) { setDropRow(-1); }

void AndroidDeviceListView::dropEvent(QDropEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const auto files = droppedLocalFiles(event->mimeData());
    // The highlight is cleared before the checks, so it disappears whether or not the drop is
    // accepted.
    setDropRow(-1);
    if (!index.isValid() || files.empty()) return event->ignore();
    event->acceptProposedAction();
    if (onDropFiles) onDropFiles(model_->devices[static_cast<std::size_t>(index.row())], files);
}

}  // namespace corvane
