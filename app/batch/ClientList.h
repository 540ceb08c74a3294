#pragma once
// The client list of a batch run: a CSV file a practice keeps, one line per
// client company, read and checked whole before anything runs.
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

struct ClientEntry {
    int line = 0;              // the line of the list it came from (the header is line 1)
    std::string company;       // the name in the COMPANY file, or the company's directory
    int versionIndex = -1;     // the version entry
    std::string home;          // the Sage home directory, absolute
    std::string user;          // the Sage user ID
    std::string passwordFile;  // the file whose first line is the password, absolute
    std::optional<int> chart;  // the chart of accounts, when the company has several
    std::string note;          // the practice's own note, shown in the status sheet
    std::string folder;        // the client's folder under the work directory
};

// What holds for every client whose line leaves it out, and where relative
// paths in the list start from (the list's own directory).
struct ClientListDefaults {
    std::optional<std::string> home;
    std::optional<std::string> passwordFile;
    std::string baseDir;
};

struct ClientList {
    std::vector<ClientEntry> clients;
    // "line N: what is wrong", in the order of the lines.
    std::vector<std::string> problems;
};

// Reads the list: a header line naming the columns (company, sage version,
// home, user, password file, chart, note; in any order, letter case and
// blanks or underscores between words do not matter), then one client per
// line. Blank lines and lines starting with '#' are skipped. Fields may be
// quoted with '"' (a quote inside doubled). A column holding passwords is
// refused: the list names password files only. Each client gets a folder
// name of its own (FolderNames).
ClientList ParseClientList(const std::string& text, const ClientListDefaults& defaults);

// A folder name made from a company name that every file system takes:
// letters, digits, '-', '_' and '.', other characters as '_', no device name
// of Windows, at most 60 characters, never empty.
std::string SafeFolderName(const std::string& company);

// Gives each client a folder: its SafeFolderName, with "-2", "-3"... added
// where two would be the same (letter case ignored, as Windows does).
void AssignFolders(std::vector<ClientEntry>& clients);

}  // namespace quillmere
