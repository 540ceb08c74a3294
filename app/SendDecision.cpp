/*
 * Builds the texts around the choice to send an archive from one ReportOutcome's counts and paths:
 * the send question, the start-up offer for an unsent archive, and two one-line summaries of the
 * report.
 */
#include "app/SendDecision.h"

namespace quillmere {

std::string Counted(int count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string FoundText(const ReportOutcome& report) {
    std::string found;
    if (report.errors > 0) {
        found = Counted(report.errors, "error");
    }
    if (report.warnings > 0) {
        // " and " is added only when errors came first; with both counts zero the text stays
        // empty, so the question texts fit only a report that found something.
        found += (found.empty() ? "" : " and ") + Counted(report.warnings, "warning");
    }
    return found;
}

std::string SendQuestionText(const ReportOutcome& report) {
    return "The migration report found " + FoundText(report) +
           " in the books to be sent.\nThe report: " + report.htmlPath +
           "\n\nOnce sent, the books are imported as they are. If you keep the archive, you can "
           "put things right in Sage and export again, or send this archive later.";
}

std::string UnsentArchiveReportText(const std::string& offer, const ReportOutcome& report) {
    return offer + "\n\nIts migration report found " + FoundText(report) +
           ".\nThe report: " + report.htmlPath;
}

std::string ReportStatusLine(const ReportOutcome& report) {
    // Starting with ReportStatusStart lets the command line pick this line out of the memo it
    // echoes; counts of zero are kept, as "0 errors".
    return std::string(ReportStatusStart) + Counted(report.errors, "error") + ", " +
           Counted(report.warnings, "warning") + ", " + Counted(report.notes, "note") +
           "): " + report.htmlPath;
}

std::string ReportCountsLine(const ReportOutcome& report) {
    return "Migration report: " + Counted(report.errors, "error") + ", " +
           Counted(report.warnings, "warning") + ", " + Counted(report.notes, "note") + ": " +
           report.htmlPath + " (" + report.jsonPath + ")";
}

}  // namespace quillmere
