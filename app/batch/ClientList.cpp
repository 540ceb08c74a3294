/*
 * Turns the text of a batch client list into checked ClientEntry records plus a list of problems.
 * ParseClientList splits lines and fields, maps each heading to a column through HeadingKey and
 * ColumnOf, then reads every later line, filling defaults and making paths absolute. All faults of
 * one line become one problem and that line is left out, but reading goes on to the end, so a
 * caller sees every problem at once. AssignFolders then names a folder per accepted client.
 */
#include "app/batch/ClientList.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>

#include "app/ExportCommandLine.h"
#include "platform/Files.h"

namespace quillmere {

namespace {

enum class Column { Company, Version, Home, User, PasswordFile, Chart, Note };

// Each byte goes to tolower as unsigned char, so bytes above 127 are valid arguments; used for
// heading keys, device names and the case-blind folder check.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    // Only blanks and tabs are cut; find_last_not_of cannot fail here, since a non-blank was
    // found.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A heading in one form: lower case, words joined by one blank.
std::string HeadingKey(const std::string& heading) {
    // Runs of blanks, tabs, '_' and '-' become one blank, and leading ones are dropped because gap
    // is set only once key has text: "Sage__Version" gives "sage version", "Password-File" gives
    // "password file".
    std::string key;
    bool gap = false;
    for (const char c : Lower(Trimmed(heading))) {
        if (c == ' ' || c == '_' || c == '-' || c == '\t') {
            gap = !key.empty();
            continue;
        }
        if (gap) {
            key += ' ';
            gap = false;
        }
        key += c;
    }
    return key;
}

std::optional<Column> ColumnOf(const std::string& key) {
    static const std::map<std::string, Column> Columns = {
        {"company", Column::Company},     {"sage version", Column::Version},
        {"version", Column::Version},     {"home", Column::Home},
        {"home directory", Column::Home}, {"user", Column::User},
        {"sage user", Column::User},      {"password file", Column::PasswordFile},
        {"chart", Column::Chart},         {"chart of accounts", Column::Chart},
        {"note", Column::Note},
    };
    const auto it = Columns.find(key);
    return it == Columns.end() ? std::nullopt : std::optional(it->second);
}

// The fields of one line; an unclosed quote sets `problem`.
std::vector<std::string> Fields(const std::string& line, std::string& problem) {
    // Starts with one empty field, so an empty line gives one field and each comma adds one:
    // "a,,b" gives three.
    std::vector<std::string> fields(1);
    bool quoted = false;
    bool wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"' && Trimmed(fields.back()).empty() && !wasQuoted) {
            fields.back().clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            fields.emplace_back();
            wasQuoted = false;
        } else if (wasQuoted && c != ' ' && c != '\t') {
            problem = "text after a closing quote";
            return fields;
        } else if (!wasQuoted) {
            fields.back() += c;
        }
    }
    if (quoted) {
        problem = "a quote is not closed (a field cannot go on to the next line)";
    }
    // Quoted fields are trimmed too, so blanks inside the quotes at either end are cut as well.
    for (std::string& field : fields) {
        field = Trimmed(field);
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    // A UTF-8 byte order mark at the start is skipped so it cannot end up in the first heading.
    std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // Using <= also takes the piece after the last newline; for text ending in a newline that
    // piece is empty and is dropped below, and empty text gives no line at all.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string Absolute(const std::string& path, const std::string& baseDir) {
    std::filesystem::path p = FsPath(path);
    // A relative path starts from the list's directory; with no base directory,
    // std::filesystem::absolute takes it from the current directory. The result is normalized:
    // "a/../b" gives "b".
    if (p.is_relative() && !baseDir.empty()) {
        p = FsPath(baseDir) / p;
    }
    return PathText(std::filesystem::absolute(p).lexically_normal());
}

bool Skipped(const std::string& line) {
    const std::string trimmed = Trimmed(line);
    return trimmed.empty() || trimmed[0] == '#';
}

}  // namespace

ClientList ParseClientList(const std::string& text, const ClientListDefaults& defaults) {
    ClientList list;
    const std::vector<std::string> lines = Lines(text);
    std::size_t headerIndex = 0;
    while (headerIndex < lines.size() && Skipped(lines[headerIndex])) {
        ++headerIndex;
    }
    if (headerIndex == lines.size()) {
        list.problems.push_back("the list is empty: it needs a header line and a line per client");
        return list;
    }
    const auto where = [](std::size_t index) { return "line " + std::to_string(index + 1) + ": "; };

    // The header: which field holds what.
    std::string problem;
    const std::vector<std::string> headings = Fields(lines[headerIndex], problem);
    std::map<Column, std::size_t> at;
    for (std::size_t i = 0; i < headings.size() && problem.empty(); ++i) {
        const std::string key = HeadingKey(headings[i]);
        // Any heading holding "password" other than exactly "password file" is refused, so a
        // header with "Sage Password" stops the whole list before a row is read.
        if (key.find("password") != std::string::npos && key != "password file") {
            problem = "the column \"" + headings[i] +
                      "\" would hold passwords: the list names a password file per client "
                      "(column \"password file\") or --password-file one for all";
        } else if (const auto column = ColumnOf(key)) {
            // emplace fails when the column already has a field, which also catches "version"
            // beside "sage version", since both map to one column.
            if (!at.emplace(*column, i).second) {
                problem = "the column \"" + headings[i] + "\" is there twice";
            }
        } else {
            problem = "unknown column \"" + headings[i] +
                      "\" (the columns: company, sage version, home, user, password file, "
                      "chart, note)";
        }
    }
    // Company, version and user have no default and must have a column; home and password file may
    // come from the defaults instead.
    for (const auto& [column, name] :
         {std::pair{Column::Company, "company"}, std::pair{Column::Version, "sage version"},
          std::pair{Column::User, "user"}}) {
        if (problem.empty() && !at.count(column)) {
            problem = std::string("the header names no column \"") + name + "\"";
        }
    }
    if (problem.empty() && !at.count(Column::Home) && !defaults.home) {
        problem = "the header names no column \"home\" and no --home gives one for all";
    }
    if (problem.empty() && !at.count(Column::PasswordFile) && !defaults.passwordFile) {
        problem =
            "the header names no column \"password file\" and no --password-file gives one for all";
    }
    if (!problem.empty()) {
        list.problems.push_back(where(headerIndex) + problem);
        return list;
    }

    // The key joins company and home with '\n', so one company name under two home directories
    // counts as two clients.
    std::map<std::string, int> seen;  // company and home: the line that named them first
    for (std::size_t index = headerIndex + 1; index < lines.size(); ++index) {
        if (Skipped(lines[index])) {
            continue;
        }
        problem.clear();
        const std::vector<std::string> fields = Fields(lines[index], problem);
        // Fewer fields than headings are allowed: field() reads missing ones as empty, so trailing
        // empty columns may be left off.
        if (problem.empty() && fields.size() > headings.size()) {
            problem = std::to_string(fields.size()) + " fields where the header has " +
                      std::to_string(headings.size());
        }
        const auto field = [&](Column column) -> std::string {
            const auto it = at.find(column);
            return it == at.end() || it->second >= fields.size() ? std::string()
                                                                 : fields[it->second];
        };
        ClientEntry client;
        client.line = static_cast<int>(index + 1);
        std::vector<std::string> wrong;
        // A line that cannot be split is reported alone; otherwise every missing or wrong field is
        // gathered, so one problem names all faults of the line.
        if (!problem.empty()) {
            wrong.push_back(problem);
        } else {
            client.company = field(Column::Company);
            if (client.company.empty()) {
                wrong.push_back("no company");
            }
            const std::string version = field(Column::Version);
            const auto versionIndex = VersionIndexFor(version);
            if (version.empty()) {
                wrong.push_back("no sage version");
            } else if (!versionIndex) {
                wrong.push_back("the sage version \"" + version + "\" is not in the version list");
            } else {
                client.versionIndex = *versionIndex;
            }
            std::string home = field(Column::Home);
            if (home.empty() && defaults.home) {
                home = *defaults.home;
            }
            if (home.empty()) {
                wrong.push_back("no home directory (and no --home for all)");
            } else {
                client.home = Absolute(home, defaults.baseDir);
            }
            client.user = field(Column::User);
            if (client.user.empty()) {
                wrong.push_back("no user");
            }
            std::string passwordFile = field(Column::PasswordFile);
            if (passwordFile.empty() && defaults.passwordFile) {
                passwordFile = *defaults.passwordFile;
            }
            if (passwordFile.empty()) {
                wrong.push_back("no password file (and no --password-file for all)");
            } else {
                // "-" is kept as it stands rather than passed to Absolute, which would make it a
                // file named "-" in the base directory.
                client.passwordFile =
                    passwordFile == "-" ? passwordFile : Absolute(passwordFile, defaults.baseDir);
            }
            const std::string chart = field(Column::Chart);
            if (!chart.empty()) {
                int number = 0;
                const auto [ptr, ec] =
                    std::from_chars(chart.data(), chart.data() + chart.size(), number);
                // The whole field must be a number of at least 1: "2a", "0", "-1" and "+3" are
                // refused.
                if (ec != std::errc() || ptr != chart.data() + chart.size() || number < 1) {
                    wrong.push_back("the chart \"" + chart + "\" is not a chart number");
                } else {
                    client.chart = number;
                }
            }
            client.note = field(Column::Note);
        }
        // Duplicates are looked for only among lines with no other fault, so the line named in the
        // message is always an accepted client.
        if (wrong.empty() && !client.company.empty()) {
            const auto [it, added] = seen.emplace(client.company + '\n' + client.home, client.line);
            if (!added) {
                wrong.push_back("the company \"" + client.company + "\" in " + client.home +
                                " is on line " + std::to_string(it->second) + " already");
            }
        }
        if (!wrong.empty()) {
            std::string text = where(index);
            for (std::size_t i = 0; i < wrong.size(); ++i) {
                text += (i ? "; " : "") + wrong[i];
            }
            list.problems.push_back(text);
            continue;
        }
        list.clients.push_back(std::move(client));
    }
    // When lines were refused their problems already say so; this one is added only when the
    // header has nothing under it.
    if (list.problems.empty() && list.clients.empty()) {
        list.problems.push_back("the list names no client under its header");
    }
    // Folders go only to accepted clients, in list order, so the first of two alike keeps the
    // plain name.
    AssignFolders(list.clients);
    return list;
}

std::string SafeFolderName(const std::string& company) {
    // A directory names the company by its last part.
    std::string name = company;
    // Trailing separators go first, so "C:\Data\Smith\" gives "Smith" rather than an empty name.
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
        name.pop_back();
    }
    name = name.substr(
        name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
    std::string folder;
    for (const char c : name) {
        // Any other byte adds '_', and a run adds only one: "Smith & Sons Ltd." gives
        // "Smith_Sons_Ltd.", which the trim below makes "Smith_Sons_Ltd".
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        if (kept) {
            folder += c;
        } else if (folder.empty() || folder.back() != '_') {
            folder += '_';
        }
    }
    // No dot or underscore at either end (Windows drops trailing dots).
    const auto first = folder.find_first_not_of("._");
    folder = first == std::string::npos
                 ? std::string()
                 : folder.substr(first, folder.find_last_not_of("._") - first + 1);
    // The end is trimmed again after the cut, since the cut may leave a dot or underscore last.
    if (folder.size() > 60) {
        folder.resize(60);
        folder = folder.substr(0, folder.find_last_not_of("._") + 1);
    }
    if (folder.empty()) {
        return "client";
    }
    static const std::array<const char*, 22> Devices = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
    // Windows reserves these names even with an extension, so the part before the first dot is
    // compared in lower case: "CON.txt" becomes "CON.txt_".
    const std::string stem = Lower(folder.substr(0, folder.find('.')));
    for (const char* device : Devices) {
        if (stem == device) {
            return folder + "_";
        }
    }
    return folder;
}

void AssignFolders(std::vector<ClientEntry>& clients) {
    std::map<std::string, int> taken;
    for (ClientEntry& client : clients) {
        const std::string base = SafeFolderName(client.company);
        std::string folder = base;
        // Tries "-2", "-3" and on until the lower-case form is free, also against a name like
        // "smith-2" taken by an earlier company: "Smith", "SMITH", "smith" become "Smith",
        // "SMITH-2", "smith-3".
        for (int n = 2; taken.count(Lower(folder)); ++n) {
            folder = base + "-" + std::to_string(n);
        }
        taken[Lower(folder)] = 1;
        client.folder = folder;
    }
}

}  // namespace quillmere
