/*
 * Turns the arguments of quillmere-export into an ExportOptions and supplies its usage text.
 * ParseExportOptions reads argv once from left to right. It takes each option as "--name value" or
 * "--name=value", stores it, and converts version names, chart numbers and directories through the
 * helpers above. Only after the whole line is read does it check which options may go together, so
 * the order of options never changes the outcome. VersionIndexFor maps a --sage-version value to a
 * VersionEntries index. Every usage problem is thrown as UsageError instead of being returned.
 */
#include "app/ExportCommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "app/VersionEntries.h"
#include "platform/Files.h"

namespace quillmere {

namespace {

// Strips only spaces and tabs from both ends: "  Sage 50\t" gives "Sage 50". Text made only of
// blanks, or empty text, gives an empty string, because find_first_not_of returns npos.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The four-iterator std::equal returns false as soon as the lengths differ. Each char goes through
// unsigned char before std::tolower, because tolower is undefined for negative values other than
// EOF.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// The whole text must be one decimal int: "12" gives 12, while "12x" fails because ptr stops short
// of end. " 7" and "+7" fail because from_chars accepts neither blanks nor a plus sign, so callers
// trim first. A value too large for int fails with result_out_of_range.
std::optional<int> WholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Directories are taken as absolute paths, as a folder browser returns them,
// so the log and the messages name them in full.
std::string AbsoluteDirectory(const std::string& option, const std::string& path) {
    // An empty value can only come from "--home=" or an empty argument, since a missing value is
    // refused earlier in the value lambda.
    if (path.empty()) {
        throw UsageError(option + " needs a directory");
    }
    // Made absolute against the current directory and normalised without touching the disk:
    // "a/../b" becomes "<cwd>/b". Whether the directory exists is not checked here.
    return PathText(std::filesystem::absolute(FsPath(path)).lexically_normal());
}

}  // namespace

// The usage text and the usage error name the version list's numbers.
static_assert(VersionNumberOfEntry(0) == 7 &&
              VersionNumberOfEntry(static_cast<int>(VersionEntries.size()) - 1) == 32);

// Returns a string literal, which lives for the whole program, so callers may keep the pointer.
// The range 7..32 it names is held true by the static_assert above.
const char* ExportUsage() {
    return "usage: quillmere-export --sage-version V --user ID [options]\n"
           "Exports the ledgers of a Sage company and sends them to the online service,\n"
           "walking the wizard's pages without a window.\n"
           "  --sage-version V      the version entry: its number 7..32, or its text\n"
           "                        (\"Sage 50 / Instant 2012\")\n"
           "  --home DIR            the Sage home directory, taken as Browse takes a picked\n"
           "                        directory (without it: homedir.txt, the registry and the\n"
           "                        defaults, as the wizard does)\n"
           "  --company NAME        the company, by its name; needed when there are several\n"
           "  --user ID             the Sage user ID\n"
           "  --password-file FILE  the password is the first line of FILE ('-' for standard\n"
           "                        input); without it the environment variable\n"
           "                        QUILLMERE_SAGE_PASSWORD, else an empty password\n"
           "  --chart N             the chart of accounts, by number; needed when there are\n"
           "                        several\n"
           "  --no-upload           do not send the archive, as noupload.txt does\n"
           "  --work-dir DIR        use DIR in place of the program's directory (log,\n"
           "                        homedir.txt, noupload.txt, tables, archive)\n"
           "  --service-url URL     the online service's base address (scheme, host, port)\n"
           "  --ca-file FILE        trust the CA certificates in FILE (PEM) for the service\n"
           "  --no-browser          print the import page address but do not open it\n"
           "  --summary             print the control totals at the end (always done when\n"
           "                        standard output is a terminal); every run writes them\n"
           "                        to <archive name>.summary.txt\n"
           "  --check               check everything a run needs, exporting nothing: the\n"
           "                        data source, the home directory and companies, the\n"
           "                        login, the tables, the work directory, the service\n"
           "  --review              export and write the migration report, then stop\n"
           "                        without sending; the archive is kept for --resend\n"
           "  --strict              do not send when the migration report found errors\n"
           "                        (warnings do not count); the archive is kept\n"
           "  --resend ARCHIVE      send a kept archive again, without connecting to Sage\n"
           "  --help, --version\n"
           "A batch: quillmere-export --batch LIST [--work-dir DIR] [options]\n"
           "  --batch LIST          export every client of the client list LIST (CSV),\n"
           "                        one at a time, after a triage of them all; each in a\n"
           "                        folder of its own under the work directory, with the\n"
           "                        status sheet batch.html, batch.csv and batch.json;\n"
           "                        again into the same directory, it resumes: clients\n"
           "                        already sent are skipped, a kept archive is resent;\n"
           "                        --home and --password-file give what a line leaves out;\n"
           "                        --work-dir, --review, --strict, --no-upload and the\n"
           "                        service options hold for every client\n"
           "  --triage-only         stop after the triage\n"
           "  --retry-failed        run only the clients that failed, were refused or\n"
           "                        were stopped\n"
           "  --only NAME...        run only these clients (company or folder names)\n"
           "  --re-export           export a client again when its archive is kept\n"
           "Exit status: 0 finished (file accepted, upload suppressed, or kept by\n"
           "--review), 1 a check or a step failed, 2 bad usage, 3 the service refused the\n"
           "file, 4 not sent: --strict and the migration report found errors, 5 a batch\n"
           "in which some client did not end as asked (see batch.html), 130 interrupted.\n";
}

std::optional<int> VersionIndexFor(const std::string& value) {
    const std::string text = Trimmed(value);
    // A value that parses as a number is matched only against the entries' numbers and never
    // against their text. "7" finds the first entry, whose number the static_assert pins to 7.
    if (const auto number = WholeNumber(text)) {
        for (int i = 0; i < static_cast<int>(VersionEntries.size()); ++i) {
            if (VersionNumberOfEntry(i) == *number) {
                return i;
            }
        }
        // A number that matches no entry, such as 40, fails at once; the text search below is not
        // tried.
        return std::nullopt;
    }
    // The whole trimmed text must equal an entry's text apart from letter case. A prefix such as
    // "Sage 50" alone matches nothing unless some entry reads exactly that.
    for (int i = 0; i < static_cast<int>(VersionEntries.size()); ++i) {
        if (SameIgnoringCase(VersionEntries[static_cast<std::size_t>(i)], text)) {
            return i;
        }
    }
    return std::nullopt;
}

ExportOptions ParseExportOptions(int argc, char** argv) {
    ExportOptions options;
    bool versionGiven = false;
    bool userGiven = false;
    // Starts at 1 so that argv[0], the program name, is never parsed as an option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The name runs up to the first '='. "--user=bob" gives the name "--user" and the inline
        // value "bob"; "--user=" gives an empty inline value. An argument without '=' is all name.
        const std::string name = arg.substr(0, arg.find('='));
        const bool inlineValue = name.size() < arg.size();
        // Called at most once per option. Without an inline value it consumes the next argument,
        // whatever it looks like, by advancing i, so "--user --check" takes "--check" as the user
        // ID.
        auto value = [&]() -> std::string {
            if (inlineValue) {
                return arg.substr(name.size() + 1);
            }
            if (i + 1 >= argc) {
                throw UsageError("missing value for " + name);
            }
            return argv[++i];
        };
        // Turns "--check=yes" into a usage error instead of silently accepting it; otherwise
        // returns true for the flag's field.
        auto flag = [&] {
            if (inlineValue) {
                throw UsageError(name + " takes no value");
            }
            return true;
        };
        if (name == "--help" || name == "-h") {
            options.help = flag();
        } else if (name == "--version") {
            options.version = flag();
        } else if (name == "--sage-version") {
            const std::string v = value();
            // Done at once, so a bad version is reported before any later option is looked at.
            const auto index = VersionIndexFor(v);
            if (!index) {
                throw UsageError("--sage-version: \"" + v +
                                 "\" is not in the version list (7 to 32, or an entry's text "
                                 "such as \"Sage 50 / Instant 2012\")");
            }
            options.versionIndex = *index;
            versionGiven = true;
        } else if (name == "--home") {
            // A relative --home is resolved against the current directory at parse time.
            options.home = AbsoluteDirectory(name, value());
        } else if (name == "--company") {
            options.company = value();
        } else if (name == "--user") {
            options.user = value();
            userGiven = true;
        } else if (name == "--password-file") {
            options.passwordFile = value();
        } else if (name == "--chart") {
            const std::string v = value();
            // Trimmed first, so " 3 " is accepted as 3 while "3a" or "" fail. The error repeats
            // the text as given.
            options.chart = WholeNumber(Trimmed(v));
            if (!options.chart) {
                throw UsageError("--chart: \"" + v + "\" is not a chart number");
            }
        } else if (name == "--no-upload") {
            options.noUpload = flag();
        } else if (name == "--no-browser") {
            options.noBrowser = flag();
        } else if (name == "--check") {
            options.check = flag();
        } else if (name == "--summary") {
            options.summary = flag();
        } else if (name == "--review") {
            options.review = flag();
        } else if (name == "--strict") {
            options.strict = flag();
        } else if (name == "--resend") {
            const std::string v = value();
            // Only "--resend=" or an empty argument reach this, since a missing value throws in
            // the value lambda.
            if (v.empty()) {
                throw UsageError("--resend needs an archive file");
            }
            options.resend = std::filesystem::absolute(v).lexically_normal().string();
        } else if (name == "--batch") {
            const std::string v = value();
            if (v.empty()) {
                throw UsageError("--batch needs a client list");
            }
            // Made absolute like --home, but an empty list name is refused here with its own
            // message first.
            options.batch = PathText(std::filesystem::absolute(FsPath(v)).lexically_normal());
        } else if (name == "--triage-only") {
            options.triageOnly = flag();
        } else if (name == "--retry-failed") {
            options.retryFailed = flag();
        } else if (name == "--re-export") {
            options.reExport = flag();
        } else if (name == "--only") {
            // One name or more, up to the next option.
            options.only.push_back(value());
            // Keeps taking arguments until one starts with '-'. "--only A B --strict" gives A and
            // B. The inline form "--only=A" takes just one name.
            while (!inlineValue && i + 1 < argc && argv[i + 1][0] != '-') {
                options.only.push_back(argv[++i]);
            }
        } else if (name == "--work-dir") {
            options.workDir = AbsoluteDirectory(name, value());
        } else if (name == "--service-url") {
            options.serviceUrl = value();
        } else if (name == "--ca-file") {
            options.caFile = value();
        } else if (name.rfind("-", 0) == 0) {
            throw UsageError("unknown option: " + name);
        } else {
            throw UsageError("unexpected argument: " + arg);
        }
    }
    // When both --check and --no-upload are given, the message names --check.
    if (options.resend && (options.check || options.noUpload)) {
        throw UsageError(std::string("--resend cannot go with ") +
                         (options.check ? "--check" : "--no-upload"));
    }
    // Runs for --review and then --strict, so with both given the error names --review. The
    // message names --resend when that is present and --check otherwise.
    for (const auto& [given, other] :
         {std::pair{options.review, "--review"}, std::pair{options.strict, "--strict"}}) {
        if (given && (options.resend || options.check)) {
            throw UsageError(std::string(options.resend ? "--resend" : "--check") +
                             " cannot go with " + other);
        }
    }
    if (options.batch) {
        // Any option that picks one client is refused with --batch. The first one found, in this
        // list's order, is named in the error.
        for (const auto& [given, other] :
             {std::pair{versionGiven, "--sage-version"}, std::pair{userGiven, "--user"},
              std::pair{options.company.has_value(), "--company"},
              std::pair{options.chart.has_value(), "--chart"}, std::pair{options.check, "--check"},
              std::pair{options.resend.has_value(), "--resend"},
              std::pair{options.summary, "--summary"}}) {
            if (given) {
                throw UsageError(std::string("--batch cannot go with ") + other +
                                 ": the client list names each client's");
            }
        }
        // Standard input cannot serve more than once across the clients of a batch, so only a
        // named file is accepted.
        if (options.passwordFile && *options.passwordFile == "-") {
            throw UsageError("--batch takes password files, not standard input ('-')");
        }
        // Returns early, so --sage-version and --user are never required in batch mode.
        return options;
    }
    // Reached only without --batch, so any of these four options is a usage error here.
    for (const auto& [given, other] :
         {std::pair{options.triageOnly, "--triage-only"},
          std::pair{options.retryFailed, "--retry-failed"},
          std::pair{!options.only.empty(), "--only"}, std::pair{options.reExport, "--re-export"}}) {
        if (given) {
            throw UsageError(std::string(other) + " goes with --batch only");
        }
    }
    // --help, --version and --resend need neither option. --check still needs --sage-version but
    // may leave out --user.
    if (!options.help && !options.version && !options.resend) {
        if (!versionGiven) {
            throw UsageError("--sage-version is required");
        }
        if (!userGiven && !options.check) {
            throw UsageError("--user is required");
        }
    }
    return options;
}

}  // namespace quillmere
