/*
 * Adapts the Qt system clipboard to a pasteboard interface for listing formats, reading and
 * writing text, and writing PNG images. A change counter goes up on every clipboard change Qt
 * reports and on every write made here.
 */
#include "app/QtClipboardPasteboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace corvane {

QtClipboardPasteboard::QtClipboardPasteboard() {
    // Counts changes from any application, including this one's own writes, which may therefore be
    // counted twice.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ++changeCount_; });
}

std::vector<std::string> QtClipboardPasteboard::types() const {
    std::vector<std::string> types;
    // Gives an empty list when the clipboard has no data.
    if (const auto* data = QGuiApplication::clipboard()->mimeData())
        for (const auto& format : data->formats()) types.push_back(format.toStdString());
    return types;
}

std::optional<std::string> QtClipboardPasteboard::text() const {
    const auto* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void QtClipboardPasteboard::setText(const std::string& text, bool secret) {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(text));
    // A secret copy adds a hint format, carrying the bytes "secret", alongside the text.
    if (secret) data->setData(QString::fromUtf8(secretHintType.data(), secretHintType.size()), "secret");
    // setMimeData takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    // Counted here as well, for platforms that announce the change later or not at all.
    ++changeCount_;
}

bool QtClipboardPasteboard::setPNG(std::string_view png) {
    auto* data = new QMimeData;
    data->setData("image/png", QByteArray(png.data(), static_cast<qsizetype>(png.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    ++changeCount_;
    // Always reports success; nothing here detects a failed write.
    return true;
}

}  // namespace corvane
