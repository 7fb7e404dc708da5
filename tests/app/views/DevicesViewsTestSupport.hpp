#pragma once

// Shared pieces of the studio views' tests: a device listing for the fake adb and
// file drops delivered straight to a widget.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "StudioTestSupport.hpp"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace corvane::testing {

// A ready phone on USB and one that has not accepted this computer yet.
inline const char* readyAndUnauthorizedListing() {
    return "List of devices attached\n"
           "PIXEL7 device usb:1-1 product:panther model:Pixel_7 device:panther transport_id:1\n"
           "UNAUTH01 unauthorized usb:1-2 transport_id:2\n\n";
}

// Starts the view model on `listing` and waits for its first device list.
inline LinkStudioViewModel& startWithDevices(StudioWorld& world, const std::string& listing,
                                             std::size_t expectedDevices) {
    world.fake.answer({"devices", "-l"}, listing);
    auto& model = world.start();
    waitUntil([&] { return model.androidDevices().size() == expectedDevices; });
    return model;
}

// Drags `files` over `target` and drops them at `at` (default: its centre); whether the drop was accepted.
inline bool dropFiles(QWidget* target, const std::vector<std::filesystem::path>& files, std::optional<QPoint> at = {}) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data.setUrls(urls);
    const QPoint centre = at.value_or(target->rect().center());
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// True once the fake adb has been called with exactly `arguments`.
inline bool adbWasCalledWith(const StudioWorld& world, const std::vector<std::string>& arguments) {
    return waitUntil([&] {
        const auto calls = world.fake.adbCalls();
        return std::find(calls.begin(), calls.end(), arguments) != calls.end();
    });
}

}  // namespace corvane::testing
