#pragma once
// quillmere-export --batch: every client of a client list, one at a time
// and one connection at a time, each in a folder of its own under the work
// directory, with the status sheet rewritten after each client.
#include <functional>
#include <ostream>

#include "app/ExportCommandLine.h"

namespace quillmere {

// Reads and checks the whole list first (bad lines: ExitUsage, nothing
// run), then triages every client chosen for this run (the pre-flight
// check), then exports and sends them one after the other. A client that
// fails does not stop the batch; `interrupted` answering true stops the
// client under way as Ctrl-C stops a single run, and the batch after it.
// Returns 0 when every chosen client ended as asked, ExitBatchIncomplete
// when one did not, ExitInterrupted when stopped.
int RunBatch(const ExportOptions& options, const std::function<bool()>& interrupted,
             std::ostream& out, std::ostream& err);

}  // namespace quillmere
