#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The desktop clipboard as the studio view model sees it: a change counter, the
// offered types, plain text and PNG images. The application backs it with
// QClipboard; tests with a plain in-memory one. Used on the UI thread only.
class LinkPasteboard {
public:
    virtual ~LinkPasteboard() = default;
    // Grows by at least one with every change, whoever made it.
    virtual std::int64_t changeCount() const = 0;
    // The MIME types the current content is offered as.
    virtual std::vector<std::string> types() const = 0;
    virtual std::optional<std::string> text() const = 0;
    // Replaces the content by plain text. A secret is marked so that clipboard
    // history tools skip it (`x-kde-passwordManagerHint: secret`).
    virtual void setText(const std::string& text, bool secret) = 0;
    // Replaces the content by a PNG image; false when it cannot be placed.
    virtual bool setPNG(std::string_view png) = 0;

    // Types whose presence marks content that is never sent to phones
    // (passwords, transient and generated data).
    static bool isConcealedType(std::string_view mimeType);
    static constexpr std::string_view secretHintType = "x-kde-passwordManagerHint";
};

}  // namespace corvane
