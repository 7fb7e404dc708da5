/*
 * Sets up the root of the CLI11 command tree and turns one parse into a process exit status.
 * prepareRootCommand binds the hidden generator options and the words of the `help` command into a
 * single function-local RootOptions, so it must run before runCommandLine parses. runCommandLine
 * then reads those fields to choose between the manual page, a completion script, a help topic,
 * the root help or the status the caller supplied. Parse failures become one "corvane: ..." line
 * on standard error and yield kExitUsage; the line suggests a near miss from the visible command
 * and option names of the command concerned.
 */
#include "cli/CommandLine.hpp"

#include <iostream>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandNames.hpp"
#include "cli/CommandReference.hpp"
#include "cli/CommandSupport.hpp"
#include "cli/HelpFormatter.hpp"
#include "kit/app/QuorAppVersion.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::cli {
namespace {

// Filled during parse by the hidden generator options and the `help` command's positional; the
// defaults mean "not asked for", so an ordinary command line leaves them as they are.
struct RootOptions {
    bool generateMan = false;
    std::string generateCompletion;
    std::vector<std::string> helpTopic;
};

// One instance for the process, shared between the bindings made in prepareRootCommand and the
// reads in runCommandLine after parse.
RootOptions& rootOptions() {
    static RootOptions options;
    return options;
}

// Handed to set_version_flag as a callback, so the text is only built when -V or --version is
// handled.
std::string versionText() { return "corvane " + QuorAppVersion::current().detailedDisplay(); }

// The innermost command the parser reached, and its path ("mobile ls").
const CLI::App* activeCommand(const CLI::App& app, std::string& path) {
    // Relies on CLI11's unfiltered get_subcommands() listing only the subcommands that were
    // parsed; following the first one at each level reaches the deepest, e.g. "corvane mobile ls".
    const CLI::App* active = &app;
    path = "corvane";
    while (!active->get_subcommands().empty()) {
        active = active->get_subcommands().front();
        path += " " + active->get_name();
    }
    return active;
}

// Only subcommands with a non-empty group count, so hidden commands are never offered as
// suggestions or accepted by the help topic walk.
std::vector<std::string> commandNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
        if (!sub->get_group().empty()) names.push_back(sub->get_name());
    return names;
}

std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    // Long names are pushed before short ones, and nearest() keeps the earlier candidate on a tie,
    // so the long spelling wins at equal distance.
    for (const CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        if (option->get_group().empty()) continue;
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// first, second and third hold the command, its path and the offending word, in the order
// unexpectedArgumentMessage takes them.
struct UnknownWord {
    const CLI::App* first;   // the command that has no such subcommand
    std::string second;      // its path
    std::string third;       // the word
};

// The first word that should name a subcommand and does not, e.g. "lss" in
// `corvane mobile lss` (CLI11 would only say that a subcommand is required).
std::optional<UnknownWord> unknownCommandWord(const CLI::App& app, int argc, char** argv) {
    // Example: `corvane mobile lss` matches "mobile" at the root and moves there with path
    // "corvane mobile"; "lss" is then unknown, and if mobile takes no positionals the result is
    // {mobile, "corvane mobile", "lss"}.
    const CLI::App* command = &app;
    std::string path = "corvane";
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Words starting with '-' are skipped; only bare words can name a subcommand.
        if (word.starts_with('-')) continue;
        const auto names = commandNames(*command);
        // A command without visible subcommands ends the walk: any further word is an argument,
        // not a mistyped command.
        if (names.empty()) return std::nullopt;
        if (std::find(names.begin(), names.end(), word) == names.end()) {
            // When the command accepts positional arguments the word may be one of them, so no
            // guess is made and the caller falls back to CLI11's own error.
            const bool takesWords = !command->get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
            return takesWords ? std::nullopt : std::optional<UnknownWord>(UnknownWord{command, path, word});
        }
        command = command->get_subcommand(word);
        path += " " + word;
    }
    return std::nullopt;
}

// `corvane help mobile ls`: the help of that command.
int printHelpTopic(const CLI::App& app, const std::vector<std::string>& topic) {
    // Each topic word must be a visible subcommand of the command before it; an empty topic leaves
    // command at the root and prints the root help.
    const CLI::App* command = &app;
    std::string path = "corvane";
    for (const auto& word : topic) {
        const auto names = commandNames(*command);
        if (std::find(names.begin(), names.end(), word) == names.end()) {
            std::cerr << "corvane: " << unexpectedArgumentMessage(*command, path, word) << "\n";
            // Stops at the first unknown word with the same wording a parse error would get.
            return kExitUsage;
        }
        command = command->get_subcommand(word);
        path += " " + word;
    }
    // Straight to the formatter: App::help would show the help of the `help` command itself.
    std::cout << command->get_formatter()->make_help(command, path, CLI::AppFormatMode::Normal);
    return 0;
}

}  // namespace

std::string unexpectedArgumentMessage(const CLI::App& command, const std::string& commandPath, const std::string& word) {
    const std::string shown = "'" + text::escapeControlCharacters(word) + "'";
    const std::string help = " (see " + commandPath + " --help)";
    // For an option everything from the first '=' on is dropped before matching, so "--colr=red"
    // is compared as "--colr"; with no '=', find returns npos and the whole word is kept.
    if (word.starts_with('-')) {
        const std::string name = word.substr(0, word.find('='));
        // When a suggestion exists it replaces the pointer to --help rather than adding to it.
        if (const auto near = names::nearest(name, optionNames(command)))
            return "unknown option " + shown + "; did you mean '" + *near + "'?";
        return "unknown option " + shown + help;
    }
    const auto commands = commandNames(command);
    // A command with no visible subcommands takes nothing by name, so the word is called an
    // argument rather than an unknown command.
    if (commands.empty()) return "unexpected argument " + shown + help;
    if (const auto near = names::nearest(word, commands))
        return "unknown command " + shown + "; did you mean '" + *near + "'?";
    return "unknown command " + shown + help;
}

void prepareRootCommand(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("-V,--version", versionText, "Print the version and build number, then exit");
    // At most one subcommand directly under the root and none required: bare `corvane` parses and
    // runCommandLine prints the help.
    app.require_subcommand(0, 1);
    app.footer("Examples:\n"
               "  corvane devices                   find a phone\n"
               "  corvane mirror                    mirror its screen\n"
               "  corvane serve                     pair a phone browser (scan the QR code)\n"
               "  corvane serve --display           stream this PC's display to a browser\n"
               "  corvane help COMMAND              the help of one command\n\n" +
               CommandReference::environmentHelp());
    auto& options = rootOptions();
    // Hidden: the build writes the manual page and completion scripts with these.
    app.add_flag("--generate-man", options.generateMan, "")->group("");
    app.add_option("--generate-completion", options.generateCompletion, "")
        ->group("")
        ->check(CLI::IsMember({"bash", "zsh", "fish"}));
    auto* help = app.add_subcommand("help", "Show the help of corvane or of one command");
    // The positional collects every remaining word, so `corvane help mobile ls` yields {"mobile",
    // "ls"}.
    help->add_option("command", options.helpTopic, "A command, e.g. `mobile ls`");
    setExamples(help, {"corvane help", "corvane help mirror", "corvane help mobile pull"});
}

int runCommandLine(CLI::App& app, int argc, char** argv, const int& exitStatus) {
    // CLI11's help and version exceptions are themselves ParseError subclasses, so their catches
    // must stay ahead of the ParseError one or they would be reported as errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        std::string path;
        // The deepest parsed command supplies the help path and, for extra words, the names to
        // suggest from.
        const CLI::App* active = activeCommand(app, path);
        std::string message = error.what();
        // An unknown subcommand word is explained first, since CLI11 may report it only as a
        // missing subcommand or an extra argument.
        if (const auto unknown = unknownCommandWord(app, argc, argv)) {
            message = unexpectedArgumentMessage(*unknown->first, unknown->second, unknown->third);
        } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
            // "The following argument(s) was/were not expected: WORD ...": the first word is the one to explain.
            const auto colon = message.find(": ");
            // Example: "...not expected: foo bar" gives words "foo bar", and the first word "foo"
            // is the one explained.
            const std::string words = colon == std::string::npos ? std::string() : message.substr(colon + 2);
            message = unexpectedArgumentMessage(*active, path, words.substr(0, words.find(' ')));
        } else {
            // Other errors keep CLI11's text, folded onto one line, followed by a pointer to that
            // command's help.
            message = oneLine(message) + " (see " + path + " --help)";
        }
        std::cerr << "corvane: " << message << "\n";
        return kExitUsage;
    }
    // The generators take priority over any command: the manual page first, then a completion
    // script.
    const auto& options = rootOptions();
    if (options.generateMan) {
        std::cout << CommandReference::manPage(app, QuorAppVersion::current().shortVersion);
        return 0;
    }
    if (options.generateCompletion == "bash") std::cout << CommandReference::bashCompletion(app);
    if (options.generateCompletion == "zsh") std::cout << CommandReference::zshCompletion(app);
    if (options.generateCompletion == "fish") std::cout << CommandReference::fishCompletion(app);
    // Any non-empty value passed the IsMember check, so one of the three scripts has been written.
    if (!options.generateCompletion.empty()) return 0;
    if (app.got_subcommand("help")) return printHelpTopic(app, options.helpTopic);
    // No subcommand was given: show the root help and succeed.
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    // exitStatus is read through its reference only here, after parse, so a value stored in it
    // during parsing is the one returned.
    return exitStatus;
}

}  // namespace corvane::cli
