// The manual page and completion scripts the build generates from the command definitions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CommandLineHarness.hpp"
#include "cli/CommandNames.hpp"
#include "cli/HelpFormatter.hpp"
#include "kit/TempDir.hpp"
#include "kit/foundation/Text.hpp"
#include "kit/process/QuorBinaryLocator.hpp"

namespace corvane::testing {
namespace {

// The build compiles in the path of the folder that holds the generated manual page and completion
// scripts.
const std::filesystem::path kReference = CORVANE_REFERENCE_DIR;

// Runs a program with the given arguments and environment through QuorProcessRunner and returns
// its exit code and output; the environment is empty unless given.
QuorProcessResult shell(const std::string& program, std::vector<std::string> arguments,
                        std::map<std::string, std::string> environment = {}) {
    QuorProcessRequest request;
    request.executable = program;
    request.arguments = std::move(arguments);
    request.environment = std::move(environment);
    return QuorProcessRunner::run(request);
}

// Every top-level command that the manual page and the fish script must name; a new command left
// out of this list goes unchecked.
const std::vector<std::string> kCommands{"serve", "devices", "pair", "connect", "wifi", "screenshot", "key",
                                         "install", "push", "pull", "logcat", "mirror", "displays", "mobile",
                                         "settings", "history", "tiles", "suite", "backups", "help"};

TEST(ReferenceTest, ManualPageRendersAndNamesEveryCommand) {
    const auto man = QuorBinaryLocator::locate("man", std::nullopt, {});
    if (!man) GTEST_SKIP() << "man is not installed";
    // -l renders the file given instead of looking up an installed page, and MANWIDTH fixes the
    // width at 80 so the rendering is the same on every terminal.
    const auto page = shell(man->string(), {"-l", (kReference / "corvane.1").string()}, {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}});
    ASSERT_EQ(page.exitCode, 0) << page.stderrString();
    const std::string text = page.stdoutString();
    for (const auto& section : {"NAME", "SYNOPSIS", "COMMANDS", "ENVIRONMENT", "EXIT STATUS"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    // Looks for "corvane <command>" in the rendered text, so each command needs a synopsis or
    // heading in that form.
    for (const auto& command : kCommands) EXPECT_NE(text.find("corvane " + command), std::string::npos) << command;
    for (const auto& nested : {"corvane mobile ls", "corvane backups export", "corvane settings set"})
        EXPECT_NE(text.find(nested), std::string::npos) << nested;
    EXPECT_NE(text.find("ANDROID_SERIAL"), std::string::npos);
    // Formatting warnings go to standard error, so an empty standard error means the page source
    // renders without complaints.
    EXPECT_EQ(page.stderrString(), "") << "no roff warnings";
}

TEST(ReferenceTest, BashCompletionLoadsAndCompletes) {
    const std::string script = (kReference / "corvane.bash").string();
    // -n only parses the script, so syntax errors are caught before the completion checks run.
    EXPECT_EQ(shell("/bin/bash", {"-n", script}).exitCode, 0);
    // The script comes in as $1, with "bash" as $0. Each step sets COMP_WORDS and COMP_CWORD as
    // bash does while completing, calls _corvane and prints COMPREPLY, giving one line each: "dev"
    // gives devices, "mobile p" gives pull push, "pull --js" gives --json. complete -p prints the
    // registration first.
    const auto loaded = shell("/bin/bash", {"-c", "source \"$1\" && complete -p corvane && "
                                                  "COMP_WORDS=(corvane dev) COMP_CWORD=1 && _corvane && echo \"${COMPREPLY[*]}\" && "
                                                  "COMP_WORDS=(corvane mobile p) COMP_CWORD=2 && _corvane && echo \"${COMPREPLY[*]}\" && "
                                                  "COMP_WORDS=(corvane pull --js) COMP_CWORD=2 && _corvane && echo \"${COMPREPLY[*]}\"",
                                            "bash", script});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.stderrString();
    EXPECT_EQ(loaded.stdoutString(), "complete -o default -F _corvane corvane\ndevices\npull push\n--json\n");
}

TEST(ReferenceTest, ZshAndFishScriptsParse) {
    // zsh is checked on its function file and fish on its script; a shell that is not installed is
    // reported and skipped, not failed.
    const std::pair<const char*, const char*> shells[] = {{"zsh", "_corvane"}, {"fish", "corvane.fish"}};
    for (const auto& [name, file] : shells) {
        const auto program = QuorBinaryLocator::locate(name, std::nullopt, {});
        if (!program) {
            std::cerr << name << " is not installed; its script is not checked\n";
            continue;
        }
        const auto result = shell(program->string(), {"-n", (kReference / file).string()});
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.stderrString();
    }
    // complete -C asks fish for the completions of a partial line; each candidate is printed with
    // a tab and its description.
    if (const auto fishShell = QuorBinaryLocator::locate("fish", std::nullopt, {})) {
        const auto completed = shell(fishShell->string(),
                                     {"-c", "source $argv[1]; complete -C 'corvane dev'; complete -C 'corvane mobile l'",
                                      (kReference / "corvane.fish").string()});
        EXPECT_EQ(completed.stdoutString(), "devices\tList Android devices with state, battery, screen size and Wi-Fi address\n"
                                            "ls\tList a folder on an Android phone\n")
            << completed.stderrString();
    }
    std::ifstream fish(kReference / "corvane.fish");
    std::stringstream text;
    text << fish.rdbuf();
    // Each command must be offered to fish as -a '<name>'. This text check runs even where fish is
    // not installed.
    for (const auto& command : kCommands)
        EXPECT_NE(text.str().find("-a '" + command + "'"), std::string::npos) << command;
}

// What `cmake --install` puts in place for the command line, into a private prefix.
TEST(ReferenceTest, InstallPlacesTheManualPageAndCompletions) {
    const auto cmake = QuorBinaryLocator::locate("cmake", std::nullopt, {});
    if (!cmake) GTEST_SKIP() << "cmake is not installed";
    TempDir prefix;
    // Runs the generated install script of the cli folder directly, with a private prefix, so
    // nothing is written outside the temporary folder.
    const auto installed = shell(cmake->string(), {"-DCMAKE_INSTALL_PREFIX=" + prefix.path().string(), "-P",
                                                   std::string(CORVANE_BINARY_DIR) + "/src/cli/cmake_install.cmake"});
    ASSERT_EQ(installed.exitCode, 0) << installed.stderrString();
    for (const char* file : {"bin/corvane", "share/man/man1/corvane.1", "share/bash-completion/completions/corvane",
                             "share/zsh/site-functions/_corvane", "share/fish/vendor_completions.d/corvane.fish"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix.path() / file)) << file;
}

TEST(CommandNamesTest, HyphenatedNamesAndNearestCommands) {
    // An upper-case letter starts a new lower-case word after a hyphen; a digit does not, so
    // "ultra60fps" stays as it is.
    EXPECT_EQ(cli::names::hyphenated("volumeUp"), "volume-up");
    EXPECT_EQ(cli::names::hyphenated("lowLatencyWifi"), "low-latency-wifi");
    EXPECT_EQ(cli::names::hyphenated("ultra60fps"), "ultra60fps");
    const std::vector<std::string> keys{"home", "volumeUp", "mediaPlayPause"};
    // Case and the hyphens between words are ignored when matching, so all five spellings give
    // volumeUp.
    for (const char* typed : {"volumeUp", "volume-up", "VOLUME-UP", "volumeup", "VolumeUp"})
        EXPECT_EQ(cli::names::match(typed, keys), "volumeUp") << typed;
    // An underscore, a bare prefix, the empty string and a trailing hyphen match nothing.
    for (const char* typed : {"volume_up", "volume", "", "volume-up-"})
        EXPECT_EQ(cli::names::match(typed, keys), std::nullopt) << typed;
    EXPECT_EQ(cli::names::match("media-play-pause", keys), "mediaPlayPause");

    const std::vector<std::string> commands{"devices", "pull", "push", "screenshot", "serve"};
    // A swapped pair or a missing letter still finds the closest command; a word unlike every
    // command, or one of 1000 characters, finds none.
    EXPECT_EQ(cli::names::nearest("devcies", commands), "devices");
    EXPECT_EQ(cli::names::nearest("pul", commands), "pull");
    EXPECT_EQ(cli::names::nearest("sceenshot", commands), "screenshot");
    EXPECT_EQ(cli::names::nearest("qqqqqq", commands), std::nullopt);
    EXPECT_EQ(cli::names::nearest(std::string(1000, 'x'), commands), std::nullopt);
}

TEST(HelpFormatterTest, WrapsAtEightyColumnsUnderTheDescription) {
    // Two spaces, "--name TEXT" (11 characters) and 17 spaces put the description at column 30;
    // the wrapped lines that follow must start at that same column.
    const std::string option = "  --name TEXT" + std::string(17, ' ') +
                               "A description long enough that it has to be wrapped at eighty columns, twice over "
                               "for good measure, with ünïcödé words";
    const std::string wrapped = cli::HelpFormatter::wrap(option);
    for (const auto line : text::splitLines(wrapped)) {
        // Lengths are counted in characters, not bytes, so each accented letter counts as one
        // column.
        EXPECT_LE(text::characterCount(line), 80u) << line;
    }
    const auto lines = text::splitLines(wrapped);
    ASSERT_GE(lines.size(), 2u);
    // The second line starts with exactly 30 spaces followed by text, which lines it up under the
    // description.
    EXPECT_TRUE(lines[1].starts_with(std::string(30, ' ')) && lines[1][30] != ' ') << wrapped;
    // Short lines and a word longer than the room stay as they are.
    EXPECT_EQ(cli::HelpFormatter::wrap("short\n  line"), "short\n  line");
    const std::string url = "  " + std::string(100, 'u');
    // A word too long for the room stays whole on its line, even past 80 columns.
    EXPECT_EQ(cli::HelpFormatter::wrap(url), url);
}

}  // namespace
}  // namespace corvane::testing
