// At start: the archive an earlier run left unsent, offered for sending.
#include <regex>

#include "app/SendDecision.h"
#include "app/ufMain.h"
#include "export/UnsentArchive.h"
#include "platform/Files.h"
#include "report/ReportRun.h"

namespace quillmere {

namespace {

// The counts of the migration report written beside the archive, when both
// its pages are there and its JSON can be read. The counts come early in the
// JSON, after the header and the tables: the file's head is enough.
std::optional<ReportOutcome> ArchiveReport(const std::string& archivePath) {
    ReportOutcome report;
    report.jsonPath = ReportJsonPath(archivePath);
    report.htmlPath = ReportHtmlPath(archivePath);
    if (!FileExists(report.jsonPath) || !FileExists(report.htmlPath)) {
        return std::nullopt;
    }
    std::string head;
    try {
        head = ReadFileBytesAt(report.jsonPath, 0, 1 << 16);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A quote inside a JSON string is always escaped, so this key is the
    // object's own.
    static const std::regex Counts(
        R"re("counts":\s*\{\s*"error":\s*([0-9]{1,9}),\s*"warning":\s*([0-9]{1,9}),\s*"note":\s*([0-9]{1,9})\s*\})re");
    std::smatch m;
    if (!std::regex_search(head, m, Counts)) {
        return std::nullopt;
    }
    report.errors = std::stoi(m[1].str());
    report.warnings = std::stoi(m[2].str());
    report.notes = std::stoi(m[3].str());
    return report;
}

}  // namespace

void TfrmMain::OfferUnsentArchive() {
    // Where noupload.txt keeps every archive on purpose there is nothing to
    // offer.
    if (UploadSuppressed()) {
        return;
    }
    const std::optional<UnsentArchive> unsent = FindUnsentArchive(system_.executableDir());
    if (!unsent) {
        return;
    }
    const std::string offer = UnsentArchiveQuestion(*unsent);
    const std::optional<ReportOutcome> report = ArchiveReport(unsent->path);
    if (report && report->NeedsDecision()) {
        // The run stopped for what its report found: the offer says what,
        // and the report can be read before the answer, as before sending.
        const SendQuestion question{report->errors, report->warnings, report->htmlPath,
                                    UnsentArchiveReportText(offer, *report)};
        if (AskAboutReport(question) != SendChoice::SendAnyway) {
            return;
        }
        Log("Sending despite the migration report (" + Counted(report->errors, "error") + ", " +
            Counted(report->warnings, "warning") + ")");
    } else if (view_.messageBox(offer, MsgType::Confirmation, MsgButtons::YesNo) !=
               MsgResult::Yes) {
        return;
    }
    SubmitArchive(unsent->path);
}

}  // namespace quillmere
