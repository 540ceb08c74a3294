/*
 * Runs a batch of client exports from a client list. It parses the list and merges each entry with
 * its line in an earlier status sheet (batch.json) in the work directory, then chooses clients by
 * --only and --retry-failed. A triage pass runs the preflight checks for every chosen client
 * before an export pass runs only those whose triage passed. The status sheet is rewritten after
 * each triage and each export, so a stopped batch leaves its progress behind. Each Client points
 * at its line in sheet_.clients, and Triage, Record and Export all write their results through
 * that pointer.
 */
#include "ui/console/BatchRun.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/PreflightCheck.h"
#include "app/batch/ClientList.h"
#include "app/batch/StatusSheet.h"
#include "export/UnsentArchive.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Terminal.h"
#include "sage/SageReader.h"
#include "ui/console/Console.h"
#include "ui/console/HeadlessView.h"
#include "ui/console/PreflightRun.h"
#include "ui/console/UnattendedRun.h"

namespace quillmere {

namespace {

using Clock = std::chrono::steady_clock;

// Any error creating the directory, or one of its parents, becomes an Exception naming the
// directory; Run turns it into ExitFailed.
void CreateDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(FsPath(dir), ec);
    if (ec) {
        throw Exception("Cannot create the directory " + dir + ": " + ec.message());
    }
}

// A client is known across runs by its company and home together, so the same company under two
// homes keeps two separate sheet lines.
std::string Key(const std::string& company, const std::string& home) {
    return company + '\n' + home;
}

// The format gives 19 characters, well inside the zero-filled 32-byte buffer.
std::string LocalIsoTime(const System& system) {
    const std::tm now = system.localNow();
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &now);
    return text;
}

// Measured on the steady clock, so a change of the wall clock during a run cannot make the time
// negative.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a failed run said, on one line: its messages without the lines that
// only inform.
std::string MessageOf(const std::string& err) {
    // Blank lines and lines starting with any of the three prefixes are dropped, and the rest are
    // joined with single spaces.
    std::istringstream lines(err);
    std::string line;
    std::string message;
    while (std::getline(lines, line)) {
        if (line.empty() || line.rfind("Information: ", 0) == 0 ||
            line.rfind("Migration report: ", 0) == 0 || line.rfind("To send it: ", 0) == 0) {
            continue;
        }
        message += (message.empty() ? "" : " ") + line;
    }
    // A longer message is cut to 600 characters with "..." added, so a 700-character message
    // becomes 603 characters.
    constexpr std::size_t Longest = 600;
    if (message.size() > Longest) {
        message = message.substr(0, Longest) + "...";
    }
    return message;
}

// The check lines that decide the triage: the service's only when the
// archive is to be sent.
bool Counts(const CheckLine& line, bool sending) {
    // With --no-upload or --review, a failed check whose name starts with "service" does not fail
    // the triage; every other failed line does.
    return sending || line.name.rfind("service", 0) != 0;
}

// Holds the state of one batch run; Run is its only entry point and is called once.
class Batch {
  public:
    Batch(const ExportOptions& options, std::function<bool()> interrupted, std::ostream& out,
          std::ostream& err)
        : options_(options), interrupted_(std::move(interrupted)), out_(out), err_(err) {}

    int Run();

  private:
    // The pairing of a list entry with its sheet line, plus the per-run flags that decide which
    // pass handles it.
    struct Client {
        ClientEntry entry;
        // Null until Run has filled sheet_.clients; every other method dereferences it without a
        // check.
        ClientStatus* status = nullptr;
        bool chosen = false;
        bool resend = false;  // a kept archive is sent, without Sage
        // Counted by Run's exit code: a chosen client that is not asked makes the batch
        // incomplete.
        bool asked = false;   // ended as asked in this run
        std::string password;
        // Set by a passing triage or by a resend; the export pass runs only clients that have it.
        bool triageOk = false;
    };

    std::string ClientDir(const Client& c) const { return JoinPath(workDir_, c.entry.folder); }
    std::string Relative(const Client& c, const std::string& path) const {
        // An empty path stays empty so the sheet shows no file; otherwise only the bare file name
        // is kept, under the client's folder.
        return path.empty() ? std::string() : c.entry.folder + "/" + BareFileName(path);
    }
    ExportOptions ClientOptions(const Client& c) const;
    bool ReadPassword(Client& c);
    void Triage(Client& c);
    void Export(Client& c);
    void Record(Client& c, int status, const UnattendedFacts& facts, const std::string& err);
    void Write(const std::string& state);
    int Usage(const std::string& why) {
        err_ << "quillmere-export: " << why << std::endl;
        return ExitUsage;
    }

    const ExportOptions& options_;
    std::function<bool()> interrupted_;
    std::ostream& out_;
    std::ostream& err_;
    std::string workDir_;
    std::unique_ptr<System> system_;
    StatusSheet sheet_;
    std::vector<Client> clients_;
    // The data sources and the service, checked once for every client.
    PreflightShared shared_;
};

// Per-client fields come from the list entry and run-wide ones from options_. The browser is
// always off, and the work directory is the client's own folder.
ExportOptions Batch::ClientOptions(const Client& c) const {
    ExportOptions o;
    o.versionIndex = c.entry.versionIndex;
    o.home = c.entry.home;
    o.company = c.entry.company;
    o.user = c.entry.user;
    o.chart = c.entry.chart;
    o.noUpload = options_.noUpload;
    o.noBrowser = true;
    o.workDir = ClientDir(c);
    o.serviceUrl = options_.serviceUrl;
    o.caFile = options_.caFile;
    o.review = options_.review;
    o.strict = options_.strict;
    return o;
}

// A warning about the password file is printed but does not fail. A read error marks both the
// triage and the outcome failed, and the caller prints the detail.
bool Batch::ReadPassword(Client& c) {
    try {
        c.password = ReadPasswordLine(c.entry.passwordFile);
        const std::string warning = PasswordFileWarning(c.entry.passwordFile);
        if (!warning.empty()) {
            err_ << "quillmere-export: " << warning << std::endl;
        }
        return true;
    } catch (const Exception& e) {
        c.status->triage = "failed";
        c.status->triageDetail = e.what();
        c.status->outcome = Outcome::Failed;
        c.status->message = e.what();
        return false;
    }
}

// Runs the preflight checks for one client and records "ok", "failed" or "stopped" on its line;
// exceptions other than EAbort pass out to Run.
void Batch::Triage(Client& c) {
    const auto start = Clock::now();
    ClientStatus& s = *c.status;
    s.triageDetail.clear();
    if (!ReadPassword(c)) {
        out_ << "  triage: failed: " << s.triageDetail << std::endl;
        return;
    }
    const ExportOptions o = ClientOptions(c);
    std::ostringstream quiet;
    // The preflight's own output goes to a stream that is never read; only the summary line
    // reaches out_.
    HeadlessView view(quiet, quiet, false);
    view.interruptPending = interrupted_;
    PreflightSettings settings = PreflightSettingsFor(o, c.password, view);
    // A company given with a slash or backslash is treated as a path rather than a name.
    if (c.entry.company.find_first_of("/\\") != std::string::npos) {
        // A company named by its directory: its data directory is in it.
        settings.companyName.reset();
        settings.companyPath = JoinPath(c.entry.company, "ACCDATA");
    }
    // The checks in shared_ are shared across clients, so the data sources and the service are
    // checked once per batch.
    settings.shared = &shared_;
    auto system = CreateHostSystem(ClientDir(c));
    const bool sending = !options_.noUpload && !options_.review;
    std::vector<CheckLine> lines;
    try {
        // An interrupt during the checks arrives as EAbort; Run sees the Stopped outcome and ends
        // the triage loop.
        lines = RunPreflight(settings, *system);
    } catch (const EAbort&) {
        s.triage = "stopped";
        s.outcome = Outcome::Stopped;
        s.message = "stopped by an interrupt during the triage";
        s.seconds = SecondsSince(start);
        return;
    }
    c.triageOk = true;
    std::string estimate;
    for (const CheckLine& line : lines) {
        // The triageOk test keeps only the first counted failure as the detail.
        if (line.state == CheckState::Failed && Counts(line, sending) && c.triageOk) {
            c.triageOk = false;
            s.triageDetail = line.name + ": " + line.detail;
        }
        if (line.name == "estimate" && line.state == CheckState::Ok) {
            estimate = line.detail;
        }
    }
    s.triage = c.triageOk ? "ok" : "failed";
    if (c.triageOk) {
        // A passing triage shows the estimate as its detail, which is empty if no "estimate" line
        // passed.
        s.triageDetail = estimate;
    } else {
        s.outcome = Outcome::Failed;
        s.message = "triage: " + s.triageDetail;
    }
    s.seconds = SecondsSince(start);
    out_ << "  triage: " << s.triage << (s.triageDetail.empty() ? "" : ": " + s.triageDetail)
         << std::endl;
}

// Turns the result of an unattended run into the client's outcome, message, counts and file paths.
// It sets asked only when the client ended as the run was asked to.
void Batch::Record(Client& c, int status, const UnattendedFacts& facts, const std::string& err) {
    ClientStatus& s = *c.status;
    const std::string message = MessageOf(err);
    if (facts.report) {
        s.errors = facts.report->errors;
        s.warnings = facts.report->warnings;
        s.notes = facts.report->notes;
        s.report = Relative(c, facts.report->htmlPath);
        s.reportJson = Relative(c, facts.report->jsonPath);
    }
    if (facts.totals) {
        // Records are summed over all tables of the archive.
        long long records = 0;
        for (const TableTotals& table : facts.totals->tables) {
            records += table.records;
        }
        s.records = records;
        s.archive = c.entry.folder + "/" + facts.totals->archiveName;
        s.summary = Relative(c, facts.summaryPath);
    }
    s.importAddress = facts.importAddress;
    // An import address means the archive reached the service, so the outcome is Sent whatever the
    // exit code; the message stays unless the run finished.
    if (!facts.importAddress.empty()) {
        // The service holds the file, whatever failed after.
        s.outcome = Outcome::Sent;
        s.message = status == ExitFinished ? "" : message;
        c.asked = true;
        return;
    }
    const auto unsent = FindUnsentArchive(ClientDir(c));
    switch (status) {
        // Finishing without an import address means nothing was sent, which is what --review or
        // --no-upload asked for.
        case ExitFinished:
            s.outcome = Outcome::Kept;
            s.message = options_.review ? "not sent (--review)" : "not sent (--no-upload)";
            c.asked = true;
            break;
        // Kept, but asked stays false, so a strict refusal to send makes the batch incomplete.
        case ExitNotSent:
            s.outcome = Outcome::Kept;
            s.message = "not sent (--strict): the migration report found errors";
            break;
        case ExitRefused:
            s.outcome = Outcome::Refused;
            s.message = message;
            break;
        case ExitInterrupted:
            s.outcome = Outcome::Stopped;
            s.message = "stopped by an interrupt";
            break;
        default:
            s.outcome = Outcome::Failed;
            s.message = message.empty() ? "the run failed" : message;
    }
    // A kept archive named by the run wins. Otherwise an unsent archive found in the folder is
    // used, unless the run stopped. A stopped or failed client with neither loses any archive
    // path, while a Refused or Kept one keeps the path set from the totals.
    if (facts.keptArchive) {
        s.archive = Relative(c, *facts.keptArchive);
    } else if (unsent && s.outcome != Outcome::Stopped) {
        s.archive = Relative(c, unsent->path);
    } else if (s.outcome == Outcome::Stopped || s.outcome == Outcome::Failed) {
        s.archive.clear();
    }
}

// Runs one client's export, or its resend when Run chose to send its kept archive again. It then
// records the outcome and echoes the run's messages indented on err_.
void Batch::Export(Client& c) {
    const auto start = Clock::now();
    ClientStatus& s = *c.status;
    ExportOptions o = ClientOptions(c);
    if (c.resend) {
        // s.archive is relative to the work directory, as Record and Run store it.
        o.resend = JoinPath(workDir_, s.archive);
    }
    // A resend in a run that sends nothing needs no run at all.
    if (c.resend && (options_.review || options_.noUpload)) {
        // Nothing to do: the archive stays kept, as asked.
        s.message = std::string("the kept archive stays unsent (") +
                    (options_.review ? "--review" : "--no-upload") + ")";
        s.outcome = Outcome::Kept;
        c.asked = true;
        out_ << "  kept: " << s.message << std::endl;
        return;
    }
    std::ostringstream memo;
    std::ostringstream messages;
    HeadlessView view(memo, messages, false);
    view.interruptPending = interrupted_;
    auto system = CreateHostSystem(ClientDir(c));
    UnattendedFacts facts;
    const int status = RunUnattended(o, c.password, view, *system, memo, messages, &facts);
    // Record reads the messages before they are echoed, so the sheet's message and the printed
    // lines come from the same text.
    Record(c, status, facts, messages.str());
    // Added to the triage time already on the line, so the sheet shows both passes together.
    s.seconds += SecondsSince(start);
    s.finishedAt = LocalIsoTime(*system);
    if (!messages.str().empty()) {
        std::istringstream lines(messages.str());
        std::string line;
        while (std::getline(lines, line)) {
            err_ << "  " << line << "\n";
        }
        err_.flush();
    }
    out_ << "  " << OutcomeWord(s.outcome)
         << (s.importAddress.empty() ? "" : ": " + s.importAddress)
         << (s.message.empty() ? "" : ": " + s.message) << std::endl;
}

// Stamps the batch state and the local time, then writes the sheet into the work directory.
void Batch::Write(const std::string& state) {
    sheet_.state = state;
    sheet_.updatedAt = LocalIsoTime(*system_);
    WriteStatusSheet(workDir_, sheet_);
}

int Batch::Run() {
    std::string text;
    try {
        // An unreadable client list is a usage error, and nothing is created.
        text = ReadWholeFile(*options_.batch);
    } catch (const std::exception& e) {
        return Usage("cannot read the client list " + *options_.batch + ": " + e.what());
    }
    ClientListDefaults defaults;
    defaults.home = options_.home;
    defaults.passwordFile = options_.passwordFile;
    defaults.baseDir = PathText(FsPath(*options_.batch).parent_path());
    const ClientList list = ParseClientList(text, defaults);
    // Any problem in the list stops the batch before any directory or sheet is written.
    if (!list.problems.empty()) {
        for (const std::string& problem : list.problems) {
            err_ << "quillmere-export: " << *options_.batch << ": " << problem << "\n";
        }
        err_ << "Nothing was run: correct the client list." << std::endl;
        return ExitUsage;
    }
    // Every --only name must match some company or folder; an unknown one is a usage error before
    // anything runs.
    for (const std::string& name : options_.only) {
        bool known = false;
        for (const ClientEntry& e : list.clients) {
            known = known || e.company == name || e.folder == name;
        }
        if (!known) {
            return Usage("--only: the client list names no client \"" + name + "\"");
        }
    }

    system_ = CreateHostSystem(options_.workDir);
    // An empty --work-dir means the directory of the executable.
    workDir_ = options_.workDir.empty() ? system_->executableDir() : options_.workDir;
    // The status sheet of an earlier run of the batch into this directory.
    std::map<std::string, ClientStatus> earlier;
    const std::string sheetPath = JoinPath(workDir_, "batch.json");
    // An unreadable earlier sheet stops the batch rather than being overwritten; if two lines
    // share a key, the later one is kept.
    if (FileExists(sheetPath)) {
        try {
            for (ClientStatus& s : ReadStatusSheetJson(ReadWholeFile(sheetPath))) {
                earlier[Key(s.company, s.home)] = std::move(s);
            }
        } catch (const std::exception& e) {
            return Usage(sheetPath + " cannot be read (" + e.what() +
                         "): move it away to start the batch afresh");
        }
    }

    sheet_.list = *options_.batch;
    sheet_.clients.reserve(list.clients.size());
    for (const ClientEntry& entry : list.clients) {
        const auto it = earlier.find(Key(entry.company, entry.home));
        ClientStatus status = it == earlier.end() ? ClientStatus{} : it->second;
        // Known means an earlier line exists with an outcome other than NotRun.
        const bool known = it != earlier.end() && status.outcome != Outcome::NotRun;
        Client c;
        c.entry = entry;
        // The earlier folder wins over the list's, so files of the earlier run are still found.
        if (it != earlier.end() && !status.folder.empty()) {
            c.entry.folder = status.folder;  // where its files are
        }
        status.line = entry.line;
        status.company = entry.company;
        status.home = entry.home;
        status.user = entry.user;
        status.note = entry.note;
        status.folder = c.entry.folder;
        const bool named =
            options_.only.empty() ||
            std::find_if(options_.only.begin(), options_.only.end(), [&](const std::string& n) {
                return n == entry.company || n == c.entry.folder;
            }) != options_.only.end();
        const bool failed = status.outcome == Outcome::Failed ||
                            status.outcome == Outcome::Refused ||
                            status.outcome == Outcome::Stopped;
        // Already sent clients are never chosen. With --retry-failed, only Failed, Refused or
        // Stopped ones are; for example, a Kept client is then left alone.
        c.chosen = named && (!options_.retryFailed || failed) && status.outcome != Outcome::Sent;
        // An unchosen client with no earlier result is marked Skipped; a known one keeps its
        // earlier outcome and message.
        if (!c.chosen && !known) {
            status.outcome = Outcome::Skipped;
            status.message = options_.retryFailed
                                 ? "not chosen: --retry-failed, and it had not failed"
                                 : "not chosen: not named by --only";
        }
        if (named && status.outcome == Outcome::Sent) {
            out_ << entry.company << ": sent in an earlier run, skipped" << std::endl;
        }
        // A kept archive is sent as --resend sends it, unless asked to export again.
        c.resend = c.chosen && known && !options_.reExport && !options_.triageOnly &&
                   !status.archive.empty() && status.outcome != Outcome::Stopped &&
                   FileExists(JoinPath(workDir_, status.archive));
        sheet_.clients.push_back(std::move(status));
        clients_.push_back(std::move(c));
    }
    // Both vectors share index i; the pointers are taken only once sheet_.clients is complete.
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        clients_[i].status = &sheet_.clients[i];
    }

    // Folders are made only for chosen clients, and the sheet is written before any triage, so a
    // failure here runs no client.
    try {
        CreateDirectory(workDir_);
        for (Client& c : clients_) {
            if (c.chosen) {
                CreateDirectory(ClientDir(c));
            }
        }
        Write("running");
    } catch (const std::exception& e) {
        err_ << "quillmere-export: " << e.what() << std::endl;
        return ExitFailed;
    }

    // One reader process serves every client's triage and export, each
    // logged out before the next logs in.
    ReaderKeeper keeper;
    if (options_.noUpload || options_.review) {
        // Nothing is sent: the service is not asked.
        shared_.serviceLines =
            std::vector<CheckLine>{{"service", CheckState::Skipped,
                                    std::string("no archive is sent in this run (") +
                                        (options_.review ? "--review" : "--no-upload") + ")",
                                    ""}};
    }
    bool stopped = false;
    std::size_t chosen = 0;
    for (const Client& c : clients_) {
        chosen += c.chosen ? 1 : 0;
    }
    // The triage: every chosen client that needs Sage, one login at a time.
    std::size_t n = 0;
    for (Client& c : clients_) {
        if (!c.chosen) {
            continue;
        }
        // An interrupt is checked before each client, so a client already in triage is finished or
        // stopped by its own checks.
        if (stopped || interrupted_()) {
            stopped = true;
            break;
        }
        out_ << "Triage " << ++n << "/" << chosen << ": " << c.entry.company << std::endl;
        // A resend needs no Sage login, so its triage passes without running the checks.
        if (c.resend) {
            c.status->triage = "not needed";
            c.status->triageDetail = "the kept archive is sent again";
            c.triageOk = true;
            out_ << "  triage: not needed: the kept archive is sent again" << std::endl;
            continue;
        }
        // In triage-only runs the earlier outcome and archive stay, so the sheet still shows the
        // last export.
        if (!options_.triageOnly) {
            // Exported afresh: nothing of an earlier run stays on its line.
            *c.status = [&] {
                ClientStatus fresh;
                fresh.line = c.status->line;
                fresh.company = c.status->company;
                fresh.home = c.status->home;
                fresh.user = c.status->user;
                fresh.note = c.status->note;
                fresh.folder = c.status->folder;
                return fresh;
            }();
        }
        Triage(c);
        // A stop during this triage ends the loop at the next chosen client.
        stopped = c.status->outcome == Outcome::Stopped;
        Write("running");
    }

    if (!stopped && !options_.triageOnly) {
        n = 0;
        for (Client& c : clients_) {
            // Clients whose triage failed or stopped already have their outcome and are not
            // exported.
            if (!c.chosen || !c.triageOk) {
                continue;
            }
            if (interrupted_()) {
                stopped = true;
                break;
            }
            out_ << "Client " << ++n << ": " << c.entry.company << std::endl;
            Export(c);
            stopped = c.status->outcome == Outcome::Stopped;
            Write("running");
            // The export pass ends at the first stopped client; later clients stay NotRun.
            if (stopped) {
                break;
            }
        }
    }
    if (stopped) {
        for (Client& c : clients_) {
            // Only chosen clients that never got an outcome are marked as not reached.
            if (c.chosen && c.status->outcome == Outcome::NotRun) {
                c.status->message = "the batch was stopped before this client";
            }
        }
    }
    Write(stopped ? "stopped" : options_.triageOnly ? "triage only" : "finished");

    int notAsked = 0;
    for (const Client& c : clients_) {
        // In triage-only runs a chosen client counts as not asked when its triage failed;
        // otherwise when its export did not end as asked. For example, with three chosen and one
        // Refused, the count is 1 of 3.
        if (c.chosen && !(options_.triageOnly ? c.triageOk : c.asked)) {
            ++notAsked;
        }
    }
    out_ << "Status sheet: " << JoinPath(workDir_, "batch.html") << std::endl;
    // A stop is reported before an incomplete batch, so an interrupted run exits ExitInterrupted
    // even when some clients failed.
    if (stopped) {
        err_ << "Interrupted." << std::endl;
        return ExitInterrupted;
    }
    if (notAsked > 0) {
        err_ << notAsked << " of " << chosen << " clients did not end as asked: see "
             << JoinPath(workDir_, "batch.html") << std::endl;
        return ExitBatchIncomplete;
    }
    return ExitFinished;
}

}  // namespace

// Builds a Batch for this one call; it holds a reference to options, which must stay alive until
// Run returns.
int RunBatch(const ExportOptions& options, const std::function<bool()>& interrupted,
             std::ostream& out, std::ostream& err) {
    return Batch(options, interrupted, out, err).Run();
}

}  // namespace quillmere
