#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

// Whether the person is at work in a Corvane window right now: one of its windows is
// active and took a click, a key or a touch within `recentWindow`. Watches the whole
// application's input from its creation on. Answering a link's question is no such
// work: windows with the property `questionWindowProperty` do not count.
class LinkUserInteractionMonitor : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds defaultRecentWindow{5};
    static constexpr const char* questionWindowProperty = "corvaneLinkQuestion";

    explicit LinkUserInteractionMonitor(std::chrono::milliseconds recentWindow = defaultRecentWindow,
                                        Clock clock = [] { return std::chrono::steady_clock::now(); },
                                        QObject* parent = nullptr);
    ~LinkUserInteractionMonitor() override;

    bool isInteracting() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::chrono::milliseconds recentWindow_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> lastInput_;
};

}  // namespace corvane
