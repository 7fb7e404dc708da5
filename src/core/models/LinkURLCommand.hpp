#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What a `corvane://` URL asks the application to do.
class LinkURLCommand {
public:
    enum class Kind { open, mirror, pair, clipboardPush, clipboardPull, displayToggle, displayStart, displayStop };

    static LinkURLCommand open(std::optional<std::string> tab = std::nullopt) { return {Kind::open, std::move(tab)}; }
    static LinkURLCommand mirror(std::optional<std::string> serial = std::nullopt) {
        return {Kind::mirror, std::move(serial)};
    }
    static LinkURLCommand pair() { return {Kind::pair, std::nullopt}; }
    static LinkURLCommand clipboardPush() { return {Kind::clipboardPush, std::nullopt}; }
    static LinkURLCommand clipboardPull() { return {Kind::clipboardPull, std::nullopt}; }
    static LinkURLCommand displayToggle() { return {Kind::displayToggle, std::nullopt}; }
    static LinkURLCommand displayStart() { return {Kind::displayStart, std::nullopt}; }
    static LinkURLCommand displayStop() { return {Kind::displayStop, std::nullopt}; }

    // The command a URL names, or nothing. Pure. A URL that is longer than
    // `maxURLBytes`, holds bytes a URL cannot hold (controls, blanks, non-ASCII),
    // a malformed escape, or a part that decodes to a control character (tab and
    // line breaks aside) or to invalid UTF-8 gives nothing.
    static std::optional<LinkURLCommand> parse(std::string_view url);
    static constexpr std::size_t maxURLBytes = 8 * 1024;

    Kind kind() const { return kind_; }
    // `open` only: the tab word.
    const std::optional<std::string>& tab() const { return kind_ == Kind::open ? argument_ : none(); }
    // `mirror` only: the device serial.
    const std::optional<std::string>& serial() const { return kind_ == Kind::mirror ? argument_ : none(); }

    // Whether a link may run this command only once the person allowed it: the commands
    // that open this PC to the network or move clipboard text between it and the phones.
    // Any web page can open a link, so only a person working in a Corvane window right
    // now (`userIsInteracting`) counts as having asked for it.
    bool needsConfirmation(bool userIsInteracting) const;

    // Readable form for logs: the case name with its payload, e.g. `mirror(serial: "R5CT")`.
    std::string description() const;

    friend bool operator==(const LinkURLCommand&, const LinkURLCommand&) = default;

private:
    LinkURLCommand(Kind kind, std::optional<std::string> argument) : kind_(kind), argument_(std::move(argument)) {}
    static const std::optional<std::string>& none();

    Kind kind_;
    std::optional<std::string> argument_;
};

}  // namespace corvane
