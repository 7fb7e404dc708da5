#pragma once

#include <QObject>

#include "app/LinkPasteboard.hpp"

namespace corvane {

// The desktop clipboard through QClipboard; its change signal stands for the change count.
class QtClipboardPasteboard : public QObject, public LinkPasteboard {
    Q_OBJECT

public:
    QtClipboardPasteboard();
    std::int64_t changeCount() const override { return changeCount_; }
    std::vector<std::string> types() const override;
    std::optional<std::string> text() const override;
    void setText(const std::string& text, bool secret) override;
    bool setPNG(std::string_view png) override;

private:
    std::int64_t changeCount_ = 0;
};

}  // namespace corvane
