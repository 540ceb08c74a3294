#pragma once
// The unattended run of quillmere-export: the wizard's pages walked as a
// user would walk them, through the very handlers of TfrmMain, with the
// answers taken from the options.
#include <optional>
#include <ostream>
#include <string>

#include "app/ExportCommandLine.h"
#include "export/ControlTotals.h"
#include "platform/System.h"
#include "report/ReportOutcome.h"
#include "ui/console/HeadlessView.h"

namespace quillmere {

// Exit statuses of quillmere-export.
enum ExitStatus : int {
    ExitFinished = 0,         // the file was accepted, or the upload suppressed
    ExitFailed = 1,           // a page check, the login or a step failed (after its message)
    ExitUsage = 2,            // bad options, or a choice the options do not answer
    ExitRefused = 3,          // the service refused the file
    ExitNotSent = 4,          // --strict kept the archive: the migration report found errors
    ExitBatchIncomplete = 5,  // --batch: some client did not end as asked
    ExitInterrupted = 130,    // Ctrl-C stopped the run
};

// What a run left behind, for a front end that keeps its own record (the
// batch's status sheet).
struct UnattendedFacts {
    std::string importAddress;               // once the service accepted the file
    std::optional<std::string> keptArchive;  // kept unsent by --review or --strict
    std::optional<ReportOutcome> report;     // the migration report, once written
    std::optional<ControlTotals> totals;     // the control totals, once written
    std::string summaryPath;
};

// Walks the pages: Next from the welcome page, the version entry and Next,
// Browse to --home when given and Next, "...", "Login..." and Next, Finish.
// The memo lines and, once the service accepted the file, the import page
// address go to `out`; the reasons for a usage failure, the migration
// report's counts and paths and, for an archive kept by --review or --strict,
// how to send it later, to `err`. With --no-browser the import page is not
// opened. `facts`, when given, receives what the run left behind.
int RunUnattended(const ExportOptions& options, const std::string& password, HeadlessView& view,
                  System& system, std::ostream& out, std::ostream& err,
                  UnattendedFacts* facts = nullptr);

}  // namespace quillmere
