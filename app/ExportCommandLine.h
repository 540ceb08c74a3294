#pragma once
// Options of the command-line front end quillmere-export.
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace quillmere {

struct ExportOptions {
    int versionIndex = -1;                    // the cboVersion entry chosen by --sage-version
    std::optional<std::string> home;          // --home, made absolute
    std::optional<std::string> company;       // --company: a name from SETUP.DTA
    std::string user;                         // --user
    std::optional<std::string> passwordFile;  // --password-file ("-": standard input)
    std::optional<int> chart;                 // --chart
    bool noUpload = false;
    bool noBrowser = false;
    std::string workDir;  // made absolute when given
    std::string serviceUrl;
    std::string caFile;
    bool help = false;
    bool version = false;
    // --check: the pre-flight checklist instead of an export.
    bool check = false;
    // --resend ARCHIVE (made absolute): send a kept archive, nothing else.
    std::optional<std::string> resend;
    // --summary: print the control totals at the end (also on a terminal).
    bool summary = false;
    // --review: export and write the report, then keep the archive unsent.
    bool review = false;
    // --strict: keep the archive unsent when the migration report found errors.
    bool strict = false;
    // --batch LIST (made absolute): every client of a client list, one after
    // the other, with a status sheet in the work directory.
    std::optional<std::string> batch;
    bool triageOnly = false;        // --triage-only: the batch stops after its triage
    bool retryFailed = false;       // --retry-failed: only the clients that failed
    std::vector<std::string> only;  // --only NAME...: only these clients
    bool reExport = false;          // --re-export: a kept archive is exported again
};

// Parses the options; raises UsageError for an unknown option, a missing
// value, a version that is not in the list, a chart that is not a number or
// a missing --sage-version or --user (unless --help or --version is given;
// --check needs no --user, --resend neither of them). --resend and --check
// export nothing, so they take neither --review nor --strict. --batch takes
// the clients from its list: it refuses the options that name one client,
// and --triage-only, --retry-failed, --only and --re-export need it.
// An error text never repeats the value given with an unknown option, so a
// secret typed as "--password=..." is not printed back.
ExportOptions ParseExportOptions(int argc, char** argv);

// The cboVersion index for a --sage-version value: its number 7..32 or the
// entry's text (blanks around it and letter case do not matter); nothing
// when it names no entry.
std::optional<int> VersionIndexFor(const std::string& value);

const char* ExportUsage();

}  // namespace quillmere
