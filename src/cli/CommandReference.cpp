/*
 * Generates a roff manual page and bash, zsh and fish completion scripts from a CLI11 command
 * tree, plus the Environment text used in the root help. allCommands walks the tree depth-first
 * and records each visible command with its word path from the root. Every generator iterates that
 * list, so parents always precede their children. Visibility means a non-empty group, and for
 * commands also not disabled, so anything put in the empty group stays out of every output. Text
 * bound for roff goes through roff() and text embedded in shell scripts through singleQuoted().
 */
#include "cli/CommandReference.hpp"

#include <functional>

#include "cli/HelpFormatter.hpp"
#include "kit/foundation/Text.hpp"

namespace corvane::cli {
namespace {

// One visible command and where it sits: "mobile ls" has the path {"mobile", "ls"}.
struct CommandEntry {
    // Non-owning; points into the tree given to allCommands, which must outlive the entry.
    const CLI::App* app;
    // Names from just below the root; the program name itself is not part of it.
    std::vector<std::string> path;
    std::string joined() const {
        std::string text;
        for (const auto& part : path) text += (text.empty() ? "" : " ") + part;
        return text;
    }
};

// The empty group is how a command or option is hidden from all generated output.
bool isVisible(const CLI::App* app) { return !app->get_group().empty() && !app->get_disabled(); }

std::vector<const CLI::App*> visibleSubcommands(const CLI::App& app) {
    std::vector<const CLI::App*> list;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_name().empty(); }))
        if (isVisible(sub)) list.push_back(sub);
    return list;
}

// Every visible command below `root`, parents before their children.
std::vector<CommandEntry> allCommands(const CLI::App& root) {
    std::vector<CommandEntry> entries;
    // std::function lets the lambda call itself; path is taken by value so each branch extends its
    // own copy.
    std::function<void(const CLI::App&, std::vector<std::string>)> walk = [&](const CLI::App& app,
                                                                              std::vector<std::string> path) {
        for (const CLI::App* sub : visibleSubcommands(app)) {
            auto subPath = path;
            subPath.push_back(sub->get_name());
            // Pushed before recursing, which places "mobile" ahead of "mobile ls".
            entries.push_back({sub, subPath});
            walk(*sub, subPath);
        }
    };
    walk(root, {});
    return entries;
}

std::vector<const CLI::Option*> visibleOptions(const CLI::App& app) {
    std::vector<const CLI::Option*> list;
    // Positionals are excluded here; manOptions lists them separately by name.
    for (const CLI::Option* option : app.get_options([](const CLI::Option* o) { return o->nonpositional(); }))
        if (!option->get_group().empty()) list.push_back(option);
    return list;
}

std::vector<std::string> optionNames(const CLI::Option* option) {
    std::vector<std::string> names;
    // Short names come first, the order the manual page shows them in.
    for (const auto& name : option->get_snames()) names.push_back("-" + name);
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::vector<std::string> subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* sub : visibleSubcommands(app)) names.push_back(sub->get_name());
    return names;
}

std::vector<std::string> allOptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : visibleOptions(app))
        for (auto& name : optionNames(option)) names.push_back(std::move(name));
    return names;
}

std::string usageOf(const CommandEntry& entry) {
    // The first seven characters of the formatter's usage text are cut and the rest trimmed; the
    // result titles the command's .SS subsection.
    return text::trim(HelpFormatter().make_usage(entry.app, "corvane " + entry.joined()).substr(7));
}

// Roff text: backslashes and hyphens escaped, no line starting with a control character.
std::string roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        // A line beginning with '.' or '\'' would be read as a roff request; the zero-width \& in
        // front keeps it text, so ".hidden" becomes "\&.hidden".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        // \e prints a literal backslash and \- a plain minus, so option names such as --pin render
        // as typed.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // Only a newline starts a new line; lineStart begins true so the very first character is
        // checked too.
        lineStart = c == '\n';
    }
    return out;
}

// Each ' closes the quote, adds an escaped quote and reopens it: "it's" becomes 'it'\''s'.
std::string singleQuoted(std::string_view text) { return "'" + text::replaceAll(text, "'", "'\\''") + "'"; }

// A description on one line.
std::string flat(std::string_view text) { return text::replaceAll(text::replaceAll(text, "\n", " "), "\t", " "); }

std::string optionValueNote(const CLI::Option* option) {
    // A type name is shown only for options that take a value; flags, expecting no value, get an
    // empty note, which fishCompletion also uses to decide on -r.
    return option->get_type_size_max() > 0 && option->get_expected_max() > 0 ? " " + option->get_type_name() : "";
}

void manOptions(std::string& page, const CLI::App& app) {
    for (const CLI::Option* option : visibleOptions(app)) {
        std::string names;
        for (const auto& name : optionNames(option)) names += (names.empty() ? "" : ", ") + name;
        // .TP starts a tagged paragraph: the names in bold, the description indented beneath them.
        page += ".TP\n.B " + roff(names + optionValueNote(option)) + "\n" + roff(flat(option->get_description())) + "\n";
    }
    // Positional arguments follow, tagged by name in italics.
    for (const CLI::Option* option : app.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        page += ".TP\n.I " + roff(option->get_name()) + "\n" + roff(flat(option->get_description())) + "\n";
    }
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& CommandReference::environmentVariables() {
    // Built once on first use and shared by the help text and the manual page, so both list the
    // same variables in the same order.
    static const std::vector<std::pair<std::string, std::string>> variables{
        {"CORVANE_TOOL_DIRS", "Folders (separated by \":\") searched for adb, scrcpy and the iPhone tools before the usual places"},
        {"ANDROID_SERIAL", "The device that device commands use when neither -s nor a serial is given, as adb honours it"},
        {"ANDROID_HOME", "An Android SDK whose platform-tools folder is searched for adb"},
        {"CORVANE_PIN", "The pairing PIN of `corvane serve` (instead of --pin, which other local users can read)"},
        {"CORVANE_TOKEN", "The session token of `corvane serve` (instead of --token)"},
        {"CORVANE_BACKUP_PASSWORD", "The password of an encrypted iPhone backup for `corvane backups` (instead of "
                                    "--password-file or the prompt)"},
    };
    return variables;
}

std::string CommandReference::environmentHelp() {
    std::string help = "Environment:";
    for (const auto& [name, description] : environmentVariables()) {
        std::string padded = "  " + name;
        // The name column is at least 22 wide and always followed by two spaces: "  ANDROID_HOME"
        // (14) pads to 22, "  CORVANE_BACKUP_PASSWORD" (25) to 27.
        padded.resize(std::max<std::size_t>(padded.size() + 2, 22), ' ');
        help += "\n" + padded + description;
    }
    return help;
}

std::string CommandReference::manPage(const CLI::App& root, const std::string& version) {
    // The .TH fields are the name, section 1, an empty date, the source line carrying the version,
    // and the manual title.
    std::string page = ".TH CORVANE 1 \"\" \"corvane " + roff(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\ncorvane \\- link phones with this PC from the command line\n";
    page += ".SH SYNOPSIS\n.B corvane\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n";
    page += ".SH DESCRIPTION\n" + roff(flat(root.get_description())) + "\n";
    page += ".PP\nDevice commands take the device with \\fB\\-s\\fR \\fISERIAL\\fR (or the serial as their first word); "
            "without it they use \\fBANDROID_SERIAL\\fR, else the only connected device. "
            "Long transfers draw a progress line on standard error when it is a terminal.\n";
    page += ".SH OPTIONS\n";
    manOptions(page, root);
    page += ".SH COMMANDS\n";
    // Each command gets a subsection titled with its usage line, then its own options and
    // positionals.
    for (const auto& entry : allCommands(root)) {
        page += ".SS \"" + roff(usageOf(entry)) + "\"\n" + roff(flat(entry.app->get_description())) + "\n";
        manOptions(page, *entry.app);
        // Footers such as example lists are set in no-fill mode between .nf and .fi so their line
        // breaks and alignment survive.
        if (const std::string footer = entry.app->get_footer(); !footer.empty())
            page += ".PP\n.nf\n" + roff(footer) + "\n.fi\n";
    }
    page += ".SH ENVIRONMENT\n";
    for (const auto& [name, description] : environmentVariables())
        page += ".TP\n.B " + roff(name) + "\n" + roff(description) + "\n";
    page += ".SH \"EXIT STATUS\"\n.TP\n.B 0\nDone.\n.TP\n.B 1\nThe work failed (a tool, a device or a file); "
            "the reason is one line on standard error.\n.TP\n.B 2\nThe command line cannot be carried out as typed "
            "(an unknown command or option, a missing argument, several devices and no \\fB\\-s\\fR).\n"
            ".TP\n.B 130\nStopped with Ctrl\\-C.\n";
    page += ".SH \"SEE ALSO\"\n.BR adb (1),\n.BR scrcpy (1)\n";
    return page;
}

std::string CommandReference::bashCompletion(const CLI::App& root) {
    std::string paths, cases;
    // The empty path stands for the root and offers its commands and options; each visible command
    // adds a case keyed by its quoted path.
    cases += "        '') commands=" + singleQuoted(joinWords(subcommandNames(root))) +
             "; options=" + singleQuoted(joinWords(allOptionNames(root))) + " ;;\n";
    for (const auto& entry : allCommands(root)) {
        const std::string joined = entry.joined();
        // paths becomes one case pattern joining every known path with |, e.g. 'mobile'|'mobile
        // ls'.
        paths += (paths.empty() ? "" : "|") + singleQuoted(joined);
        cases += "        " + singleQuoted(joined) + ") commands=" + singleQuoted(joinWords(subcommandNames(*entry.app))) +
                 "; options=" + singleQuoted(joinWords(allOptionNames(*entry.app))) + " ;;\n";
    }
    // The generated loop walks the words before the cursor, skips options and extends command_path
    // only while the result is a known path; for `corvane mobile l` it stops at "mobile", so
    // mobile's subcommands are offered. -o default falls back to file names when nothing matches.
    return "# bash completion for corvane, generated from its command definitions\n"
           "_corvane() {\n"
           "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" command_path='' word i commands='' options=''\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=\"${COMP_WORDS[i]}\"\n"
           "        [[ $word == -* ]] && continue\n"
           "        case \"${command_path:+$command_path }$word\" in\n"
           "            " + paths + ") command_path=\"${command_path:+$command_path }$word\" ;;\n"
           "        esac\n"
           "    done\n"
           "    case \"$command_path\" in\n" + cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    elif [[ -n $commands ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o default -F _corvane corvane\n";
}

std::string CommandReference::zshCompletion(const CLI::App& root) {
    // Each entry is "name:description"; colons inside the description are escaped because
    // _describe splits an entry at its first unescaped colon.
    const auto described = [](const CLI::App& app) {
        std::string list;
        for (const CLI::App* sub : visibleSubcommands(app))
            list += " " + singleQuoted(sub->get_name() + ":" + text::replaceAll(flat(sub->get_description()), ":", "\\:"));
        return list;
    };
    std::string paths, cases;
    cases += "        ('') commands=(" + described(root) + " ); options=(" + joinWords(allOptionNames(root)) + ") ;;\n";
    for (const auto& entry : allCommands(root)) {
        const std::string joined = entry.joined();
        paths += (paths.empty() ? "" : "|") + singleQuoted(joined);
        cases += "        (" + singleQuoted(joined) + ") commands=(" + described(*entry.app) + " ); options=(" +
                 joinWords(allOptionNames(*entry.app)) + ") ;;\n";
    }
    // In zsh words[1] is the program name and CURRENT indexes the word being completed, hence the
    // loop from 2; where no subcommands remain, _files completes paths.
    return "#compdef corvane\n"
           "# zsh completion for corvane, generated from its command definitions\n"
           "_corvane() {\n"
           "    local command_path='' word i\n"
           "    local -a commands options\n"
           "    for ((i = 2; i < CURRENT; i++)); do\n"
           "        word=${words[i]}\n"
           "        [[ $word == -* ]] && continue\n"
           "        case \"${command_path:+$command_path }$word\" in\n"
           "            (" + paths + ") command_path=\"${command_path:+$command_path }$word\" ;;\n"
           "        esac\n"
           "    done\n"
           "    case \"$command_path\" in\n" + cases +
           "    esac\n"
           "    if [[ ${words[CURRENT]} == -* ]]; then\n"
           "        compadd -a options\n"
           "    elif (( ${#commands} )); then\n"
           "        _describe 'command' commands\n"
           "    else\n"
           "        _files\n"
           "    fi\n"
           "}\n"
           "_corvane \"$@\"\n";
}

std::string CommandReference::fishCompletion(const CLI::App& root) {
    std::string script = "# fish completion for corvane, generated from its command definitions\n";
    const auto options = [&](const CLI::App& app, const std::string& condition) {
        for (const CLI::Option* option : visibleOptions(app)) {
            std::string line = "complete -c corvane -n " + singleQuoted(condition);
            for (const auto& name : option->get_snames()) line += " -s " + name;
            for (const auto& name : option->get_lnames()) line += " -l " + name;
            // -r tells fish that the option needs an argument.
            if (!optionValueNote(option).empty()) line += " -r";
            script += line + " -d " + singleQuoted(flat(option->get_description())) + "\n";
        }
    };
    const auto subcommands = [&](const CLI::App& app, const std::string& condition) {
        // -f keeps fish from also offering file names next to the subcommand names.
        for (const CLI::App* sub : visibleSubcommands(app))
            script += "complete -c corvane -n " + singleQuoted(condition) + " -f -a " + singleQuoted(sub->get_name()) +
                      " -d " + singleQuoted(flat(sub->get_description())) + "\n";
    };
    // __fish_use_subcommand holds while no subcommand has been typed yet, so these lines only
    // apply at the root.
    subcommands(root, "__fish_use_subcommand");
    options(root, "__fish_use_subcommand");
    for (const auto& entry : allCommands(root)) {
        std::string condition;
        // A command's lines apply once every word of its path has been seen: for "mobile ls" the
        // condition is "__fish_seen_subcommand_from mobile; and __fish_seen_subcommand_from ls".
        for (const auto& part : entry.path) condition += (condition.empty() ? "" : "; and ") + std::string("__fish_seen_subcommand_from ") + part;
        const auto children = subcommandNames(*entry.app);
        // Child names are offered only until one of them has been typed.
        if (!children.empty())
            subcommands(*entry.app, condition + "; and not __fish_seen_subcommand_from " + joinWords(children));
        options(*entry.app, condition);
    }
    return script;
}

}  // namespace corvane::cli
