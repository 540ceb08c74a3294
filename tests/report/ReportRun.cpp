/*
 * Runs the export program once, without uploading, against a Sage home built under a temporary
 * directory. It then finds the archive left in the work directory and derives the report and
 * summary paths from the archive's name. RunCheck runs a Python script over such files.
 */
#include "ReportRun.h"

#include <filesystem>

#include "ExportProgram.h"
#include "export/ControlTotals.h"
#include "support/Command.h"

namespace quillmere::test {

namespace fs = std::filesystem;

ReportRun ExportWithReport(const TempDir& dir, const std::string& company,
                           const std::string& directory, const std::string& user) {
    const std::string home = MakeSageHome(dir, {{company, directory}});
    const std::string work = dir.mkdir("work");
    ProgramRun run;
    run.args = {"--sage-version", "17", "--home",     home, "--user",      user,
                "--chart",        "1",  "--work-dir", work, "--no-upload", "--summary"};
    run.env = {{"ODBCSYSINI", SAGE_HARNESS_DIR},
               {"ODBCINI", std::string(SAGE_HARNESS_DIR) + "/odbc.ini"},
               {"QUILLMERE_SAGE_PASSWORD", "letmein"},
               {"LC_ALL", "en_GB.UTF-8"}};
    const ProgramResult result = RunExport(run);
    ReportRun out;
    out.status = result.status;
    out.err = result.err;
    // If several archives are present, the one listed last wins. An empty work directory leaves
    // every path in the result empty.
    for (const auto& entry : fs::directory_iterator(work)) {
        if (entry.path().extension() == ".zip") {
            out.archive = entry.path().string();
        }
    }
    if (!out.archive.empty()) {
        // Drops the four characters of ".zip", so "w/Acme_1.zip" gives "w/Acme_1.report.json" and
        // "w/Acme_1.report.html".
        const std::string stem = out.archive.substr(0, out.archive.size() - 4);
        out.json = stem + ".report.json";
        out.html = stem + ".report.html";
        out.summary = SummaryPath(out.archive);
    }
    return out;
}

std::string RunCheck(const std::string& script, const std::vector<std::string>& args, int& status) {
    // The script and every argument are quoted before being joined into one shell command, so
    // names holding spaces or "&" reach the script whole.
    std::string command = "python3 " + ShellQuote(script);
    for (const std::string& arg : args) {
        command += " " + ShellQuote(arg);
    }
    // Standard error is merged into the returned text, so the script's failures show there too;
    // `status` is filled through the pointer.
    return RunCommand(command + " 2>&1", &status);
}

}  // namespace quillmere::test
