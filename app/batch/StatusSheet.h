#pragma once
// The status sheet of a batch run: one line per client of the list (what
// its triage found, what its export wrote, how it ended), with the totals on
// top, as batch.html (printable on A4), batch.csv and batch.json in the work
// directory. The JSON is also what a later run of the same list reads to
// resume.
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

enum class Outcome {
    NotRun,   // nothing was tried yet (or only the triage, with --triage-only)
    Sent,     // the service accepted the archive: importAddress
    Kept,     // the archive is kept unsent (--review, --no-upload, --strict)
    Refused,  // the service refused the archive (it is kept)
    Failed,   // the triage, the login, the export or the upload failed: message
    Stopped,  // Ctrl-C stopped this client
    Skipped,  // not chosen in this run (--only, --retry-failed), or sent already
};

// "sent", "kept", "refused", "failed", "stopped", "skipped", "not run".
const char* OutcomeWord(Outcome outcome);
std::optional<Outcome> OutcomeOfWord(const std::string& word);

struct ClientStatus {
    int line = 0;  // in the client list
    std::string company;
    std::string home;
    std::string user;
    std::string folder;  // under the work directory
    std::string note;
    // The triage: "ok", "failed", "not run" or "not needed" (a kept archive
    // is sent without Sage), with the failing check or the estimate.
    std::string triage = "not run";
    std::string triageDetail;
    std::optional<long long> records;  // records written to the archive's tables
    std::optional<int> errors;         // the migration report's counts
    std::optional<int> warnings;
    std::optional<int> notes;
    // Paths relative to the work directory ("/" between parts).
    std::string report;  // the migration report's HTML page
    std::string reportJson;
    std::string summary;  // the control totals
    std::string archive;  // the archive, while it is kept
    Outcome outcome = Outcome::NotRun;
    std::string importAddress;  // once sent
    std::string message;        // why it failed, was refused, kept, skipped or stopped
    double seconds = 0;         // the time this client took (triage and export)
    std::string finishedAt;     // local time, YYYY-MM-DDTHH:MM:SS
};

struct StatusSheet {
    std::string list;       // the client list's path
    std::string updatedAt;  // local time, YYYY-MM-DDTHH:MM:SS
    // "running", "finished", "stopped" (Ctrl-C) or "triage only".
    std::string state = "running";
    std::vector<ClientStatus> clients;
};

std::string StatusSheetHtml(const StatusSheet& sheet);
std::string StatusSheetCsv(const StatusSheet& sheet);
std::string StatusSheetJson(const StatusSheet& sheet);

// The clients of a batch.json written by StatusSheetJson; raises Exception
// when the file is not one.
std::vector<ClientStatus> ReadStatusSheetJson(const std::string& text);

// Writes batch.html, batch.csv and batch.json into `workDir`, each as a
// temporary file renamed into place when whole, so that a reader (or a
// batch stopped at any moment) always finds a whole sheet. Raises
// EInOutError when a file cannot be written.
void WriteStatusSheet(const std::string& workDir, const StatusSheet& sheet);

}  // namespace quillmere
