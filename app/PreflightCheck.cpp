/*
 * Runs the pre-flight checklist for an export without exporting anything. The checks cover the
 * ODBC data source, the Sage home directory and its companies, a read-only login, a timed sample
 * of every export table, the work directory's space and the online service. Each result becomes a
 * CheckLine that Checklist hands to the caller's report callback as soon as it is added and also
 * keeps for the returned list. The table sample yields the disk space the work-directory check
 * compares against. A PreflightSettings::shared cache, when given, lets repeated checks reuse the
 * data source names and the service probe. AllChecksHold and CheckLineText judge and format the
 * finished lines.
 */
#include "app/PreflightCheck.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/DataSourceAdvice.h"
#include "app/VersionEntries.h"
#include "export/ControlTotals.h"
#include "export/ExportTables.h"
#include "platform/ChildProcess.h"
#include "platform/Files.h"
#include "platform/SystemCodePage.h"
#include "platform/ZipFacts.h"
#include "platform/odbc/OdbcConnection.h"
#include "reader/TableSampling.h"
#include "sage/CompanyList.h"
#include "sage/SageReader.h"
#include "sage/TSageObject.h"
#include "service/ServiceProbe.h"
#include "wizard/HomeDirDefaults.h"

namespace quillmere {

namespace {

using Clock = std::chrono::steady_clock;

// Written and deleted again in the work directory to prove it is writable.
constexpr const char* ProbeFileName = "quillmere-check.tmp";

// Uses decimal units. Below a million bytes it prints whole kB, never less than 1: 0 bytes gives
// "1 kB" and 2.5e6 gives "2.5 MB".
std::string Megabytes(double bytes) {
    char text[32];
    if (bytes < 1e6) {
        std::snprintf(text, sizeof text, "%.0f kB", std::max(bytes / 1e3, 1.0));
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    }
    return text;
}

// Below 90 seconds it prints whole seconds, never less than 1: 0.2 gives "1 s" and 45 gives "45
// s". From 90 on it prints whole minutes: 600 gives "10 min".
std::string Duration(double seconds) {
    char text[32];
    if (seconds < 90) {
        std::snprintf(text, sizeof text, "%.0f s", std::max(seconds, 1.0));
    } else {
        std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    }
    return text;
}

// The home directory as the wizard finds it at start and on leaving the
// version page.
std::string StartupHomeDir(const PreflightSettings& settings, const System& system) {
    // Tries homedir.txt first, then the last install path, then the fixed default. On
    // Windows-style paths the defaults for the version and the Windows version may still replace
    // the result.
    std::string home;
    const std::string overrideFile = system.executableDir() + HomeDirOverrideFile;
    if (FileExists(overrideFile)) {
        const auto lines = ReadTextLines(overrideFile);
        // Only the first line of the override file counts, converted from the system code page to
        // UTF-8. An empty file leaves the home empty.
        home = lines.empty() ? "" : Utf8FromSystemCodePage(lines.front());
    } else {
        const std::string value = GetLastInstallPath(system);
        // The install path loses its last character. When there is none, FixedStartupHomeDir is
        // used.
        home = value.empty() ? FixedStartupHomeDir : value.substr(0, value.size() - 1);
    }
    // Both lookups can replace whatever was found above, homedir.txt included. When both give a
    // directory, the Windows-version default wins because it comes second.
    if (system.windowsPaths()) {
        if (auto dir = VersionDefaultHomeDir(settings.versionNo, settings.versionEntry)) {
            home = *dir;
        }
        if (auto dir = WindowsVersionDefaultHomeDir(system.osVersion(), settings.versionEntry)) {
            home = *dir;
        }
    }
    // Removes one trailing separator, so "X<sep>" becomes "X".
    if (!home.empty() && home.back() == PathSeparator) {
        home.pop_back();
    }
    return home;
}

// Collects CheckLines in the order they are added and passes each one to the report callback
// first, so a caller can show progress as the checks go.
class Checklist {
  public:
    Checklist(const std::function<void(const CheckLine&)>& report) : report_(report) {}

    void add(std::string name, CheckState state, std::string detail, std::string advice = {}) {
        CheckLine line{std::move(name), state, std::move(detail), std::move(advice)};
        if (report_) {
            report_(line);
        }
        lines_.push_back(std::move(line));
    }
    std::vector<CheckLine>& lines() { return lines_; }

  private:
    // Held by reference, so the std::function passed in must outlive the Checklist; an empty
    // function means nothing is reported.
    const std::function<void(const CheckLine&)>& report_;
    std::vector<CheckLine> lines_;
};

// Adds exactly one "ODBC data source" line: Ok when the version's data source is among the Sage
// ones, and Failed when there are no Sage sources at all, when another version's source is there,
// or when the driver manager cannot be used.
void CheckDataSource(const PreflightSettings& settings, TSageObject& reader, Checklist& list) {
    const std::string wanted = DataSourceName(settings.versionNo);
    std::vector<std::string> names;
    try {
        // With a shared cache, the names are listed once and reused by later checks; without one,
        // they are listed on every call.
        if (settings.shared && settings.shared->dataSourceNames) {
            names = *settings.shared->dataSourceNames;
        } else {
            names = reader.DataSourceNames();
            if (settings.shared) {
                settings.shared->dataSourceNames = names;
            }
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        list.add("ODBC data source", CheckState::Failed,
                 std::string("the ODBC driver manager cannot be used: ") + e.what(),
                 "install the ODBC driver manager (on Windows it is part of the system)");
        return;
    }
    const std::vector<std::string> sage = SageDataSources(names);
    const std::string present = Joined(sage);
    if (std::find(sage.begin(), sage.end(), wanted) != sage.end()) {
        list.add("ODBC data source", CheckState::Ok,
                 wanted + " (Sage data sources: " + present + ")");
        return;
    }
    if (sage.empty()) {
        list.add("ODBC data source", CheckState::Failed,
                 "there is no " + wanted + ", nor any other Sage Line 50 data source",
                 "install Sage 50 Accounts with its ODBC driver on this computer");
        return;
    }
    // Builds advice from the versions whose data sources are installed, falling back to general
    // advice when it is empty.
    const std::string advice = VersionChoices(sage, true);
    list.add("ODBC data source", CheckState::Failed,
             "there is no " + wanted + "; the Sage data sources are " + present,
             advice.empty() ? "choose the Sage version that is installed"
                            : advice + ", the version whose data source is there");
}

struct CompanyFound {
    std::string name;
    std::string dataPath;
};

// Returns only the companies whose SETUP name could be read. Every COMPANY line still gets its own
// Ok or Failed "company" line.
std::vector<CompanyFound> CheckCompanies(const PreflightSettings& settings, const System& system,
                                         Checklist& list) {
    // An explicit home directory wins; otherwise the one the wizard would find at start.
    const std::string home =
        settings.homeDir.empty() ? StartupHomeDir(settings, system) : settings.homeDir;
    std::optional<CompanyListFile> entries;
    try {
        entries = ReadCompanyList(home);
    } catch (const std::exception& e) {
        list.add("Sage home directory", CheckState::Failed,
                 "the COMPANY file in " + home + " cannot be read: " + e.what(),
                 "make the file readable for this user");
        return {};
    }
    // A null result means the directory holds no COMPANY file, which differs from a file that
    // exists but cannot be read (the catch above).
    if (!entries) {
        list.add("Sage home directory", CheckState::Failed, home + " holds no COMPANY file",
                 "name the directory that holds Sage's COMPANY file (--home, or Browse in the "
                 "wizard)");
        return {};
    }
    const std::vector<CompanyListEntry>& lines = entries->entries;
    // The count includes the lines that fail below, so "3 companies" may be followed by a Failed
    // line for one of them.
    list.add("Sage home directory", CheckState::Ok,
             home + " (" + std::to_string(lines.size()) +
                 (lines.size() == 1 ? " company" : " companies") + " in its COMPANY file)");
    std::vector<CompanyFound> companies;
    for (const CompanyListEntry& entry : lines) {
        const std::string shown = VisibleText(entry.directory);
        const std::string fixLine = "correct or remove the line " + shown +
                                    " in the COMPANY file, or restore the company's data";
        if (!entry.problem.empty()) {
            list.add("company", CheckState::Failed, shown + " cannot be read: " + entry.problem,
                     fixLine);
            continue;
        }
        try {
            // A readable SETUP file with an empty name still counts as a failure.
            CompanyFound found{ReadCompanyName(entry.setupFile), entry.dataPath};
            if (found.name.empty()) {
                list.add("company", CheckState::Failed,
                         VisibleText(entry.setupFile) + " holds no company name", fixLine);
                continue;
            }
            list.add("company", CheckState::Ok, VisibleText(found.name) + " in " + shown);
            companies.push_back(std::move(found));
        } catch (const std::exception& e) {
            list.add("company", CheckState::Failed,
                     VisibleText(entry.setupFile) + " cannot be read: " + e.what(), fixLine);
        }
    }
    // The header line above is Ok even then; this adds the failure that an empty list deserves.
    if (lines.empty()) {
        list.add("company", CheckState::Failed, "the COMPANY file lists no company",
                 "open the company once in Sage, which adds it to the list");
    }
    return companies;
}

// The company to log in to, or why there is none.
std::optional<CompanyFound> ChosenCompany(const PreflightSettings& settings,
                                          const std::vector<CompanyFound>& companies,
                                          std::string& why) {
    // A chosen data path wins even when it is not among the companies read. It is then used with a
    // placeholder name, and why is left untouched.
    if (!settings.companyPath.empty()) {
        for (const CompanyFound& c : companies) {
            if (c.dataPath == settings.companyPath) {
                return c;
            }
        }
        return CompanyFound{"the chosen company", settings.companyPath};
    }
    // The name must match exactly, letter case included.
    if (settings.companyName) {
        for (const CompanyFound& c : companies) {
            if (c.name == *settings.companyName) {
                return c;
            }
        }
        why = "no company is named \"" + *settings.companyName + "\"";
        return std::nullopt;
    }
    // Without a path or a name, the choice is made only when exactly one company was read.
    if (companies.size() == 1) {
        return companies.front();
    }
    why = companies.empty() ? "no company could be read"
                            : "there are several companies: name one (--company)";
    return std::nullopt;
}

// What to do when the login is refused: a wrong password, or a Sage user
// who is logged in already (Sage allows one login per user).
constexpr const char* LoginAdvice =
    "check the user name and password: they are those of Sage itself. If this user is "
    "logged in to Sage (Sage open, or another program connected as this user), Sage refuses "
    "a second login: close Sage or log out of it, or use another Sage user, then try again";

// What to do when the export's query of a table fails, by the SQLSTATE of
// the driver's error.
std::string TableAdvice(const std::string& sqlState) {
    // Looks at the SQLSTATE's two-character class. "42501" is tested before class 42, so a
    // permission error gets the access advice and not the query advice. An empty state falls
    // through to the general advice.
    const std::string cls = sqlState.substr(0, 2);
    if (sqlState == "42501" || cls == "28") {
        return "check that the user may read the company's ledgers";
    }
    if (cls == "42" || cls == "37") {
        return "the data source does not understand the export's query: check that the data "
               "source of the chosen Sage version is the Sage ODBC driver (not another driver "
               "under its name)";
    }
    if (cls == "08") {
        return "the connection to the company was lost: check the network or the share that "
               "holds the company's data, then try again";
    }
    if (cls == "HY" || cls == "S1") {
        return "check that the company opens in Sage and that no backup, year end or data "
               "check has it to itself, then try again";
    }
    return "check that the company opens in Sage and that the user may read its ledgers, then "
           "try again";
}

// The tables' counts and the timed sample; the estimate of the archive's size
// and the run's time. Returns the bytes the run needs on disk (the tables
// and the archive side by side).
double CheckTables(TSageObject& sage, const PreflightSettings& settings, Checklist& list) {
    // Each table is sampled; a table that cannot be read gets a Failed line but does not stop the
    // others, except after EReaderStopped.
    double tableBytes = 0;
    double archiveBytes = 0;
    double seconds = 0;
    std::string stopped;  // the driver's stop, which ends the reading of tables
    for (const ExportTable& table : ExportTables()) {
        // After the driver has stopped once, every remaining table is marked Skipped and nothing
        // more is sampled.
        if (!stopped.empty()) {
            list.add("table " + table.fileName, CheckState::Skipped, stopped);
            continue;
        }
        reader::TableSample sample;
        try {
            // Samples through the reader process when one is attached, with a label naming the
            // table; otherwise through the free SampleTable on the object itself.
            sample = sage.Reader()
                         ? sage.Reader()->SampleTable(table.ledger, settings.sampleRecords,
                                                      "checking the table " + table.fileName)
                         : SampleTable(sage, table.ledger, settings.sampleRecords);
        } catch (const EAbort&) {
            throw;
        } catch (const EReaderStopped& e) {
            list.add("table " + table.fileName, CheckState::Failed, e.what(),
                     "the driver failed inside Sage's own ODBC code: check the company with "
                     "Sage's data check, then try again");
            stopped = "not read: the Sage ODBC driver stopped";
            continue;
        } catch (const odbc::EOdbcError& e) {
            list.add("table " + table.fileName, CheckState::Failed,
                     std::string("the data source cannot read it: ") + e.what(),
                     TableAdvice(e.sqlState()));
            continue;
        } catch (const std::exception& e) {
            list.add("table " + table.fileName, CheckState::Failed,
                     std::string("the data source cannot read it: ") + e.what(), TableAdvice({}));
            continue;
        }
        // A negative count means the data source could not count the table; the estimate then
        // covers only the sampled records.
        const bool counted = sample.records >= 0;
        const long long records = counted ? sample.records : sample.sampleRecords;
        // For example, 100 sampled records of 10,100 bytes give 10,100 / 101 = 100 per record.
        // With 1,000 records, bytes = 10,100 + 100 × 900 = 100,100. Without a sample, perRecord is
        // 0.
        const double perRecord = sample.sampleRecords > 0
                                     ? static_cast<double>(sample.sampleBytes) /
                                           static_cast<double>(sample.sampleRecords + 1)
                                     : 0;
        const double bytes = static_cast<double>(sample.sampleBytes) +
                             perRecord * static_cast<double>(records - sample.sampleRecords);
        // The deflated share of the sample: 2,020 of 10,100 bytes gives 0.2, so the table above
        // adds 20,020 bytes to the archive estimate. An empty sample counts as not compressing.
        const double ratio = sample.sampleBytes == 0 ? 1
                                                     : static_cast<double>(sample.deflatedBytes) /
                                                           static_cast<double>(sample.sampleBytes);
        tableBytes += bytes;
        archiveBytes += bytes * ratio;
        seconds += sample.openSeconds + sample.recordSeconds * static_cast<double>(records);
        if (!counted) {
            // Read, but the data source cannot count it: a note, not a failure.
            list.add("table " + table.fileName, CheckState::Ok,
                     "not counted (the data source cannot count its records; the first " +
                         std::to_string(sample.sampleRecords) + " read well)");
            continue;
        }
        list.add("table " + table.fileName, CheckState::Ok,
                 std::to_string(records) + (records == 1 ? " record" : " records"));
    }
    list.add("estimate", CheckState::Ok,
             "archive about " + Megabytes(archiveBytes) + ", export about " + Duration(seconds) +
                 " (from a timed sample of up to " + std::to_string(settings.sampleRecords) +
                 " records per table)");
    // The run holds the exported tables and the archive at the same time, so the disk space needed
    // is their sum.
    return tableBytes + archiveBytes;
}

// needed is empty when no tables were sampled; then free space is only reported, never compared.
void CheckWorkDirectory(const System& system, std::optional<double> needed, Checklist& list) {
    const std::string dir = system.executableDir();
    const std::string probe = dir + ProbeFileName;
    try {
        // A real write and delete, since only an attempt shows whether this user may write there.
        // A failure ends the check with one Failed line.
        WriteWholeFile(probe, "check\r\n");
        DeleteFileAt(probe);
    } catch (const std::exception& e) {
        list.add("work directory", CheckState::Failed, dir + " is not writable: " + e.what(),
                 "run the program from (or give --work-dir) a directory this user may write to");
        return;
    }
    const auto free = FreeBytes(dir);
    if (!free) {
        list.add("work directory", CheckState::Ok, dir + " is writable (free space unknown)");
        return;
    }
    const std::string space = Megabytes(static_cast<double>(*free)) + " free";
    if (!needed) {
        list.add("work directory", CheckState::Ok, dir + " is writable, " + space);
    } else if (static_cast<double>(*free) < *needed) {
        list.add("work directory", CheckState::Failed,
                 dir + " has " + space + ", the run needs about " + Megabytes(*needed),
                 "free some space there or use another directory (--work-dir)");
    } else {
        list.add(
            "work directory", CheckState::Ok,
            dir + " is writable, " + space + " (the run needs about " + Megabytes(*needed) + ")");
    }
}

// Declared ahead so that CheckService, which comes first, can call it.
void ProbeTheService(const PreflightSettings& settings, Checklist& list);

// With a shared cache the service is probed at most once: the first call probes into a silent
// Checklist and stores its lines, and every call replays them through list so they are reported as
// usual.
void CheckService(const PreflightSettings& settings, Checklist& list) {
    if (!settings.shared) {
        ProbeTheService(settings, list);
        return;
    }
    if (!settings.shared->serviceLines) {
        // An empty function, so the probe's lines are not reported twice. It is declared before
        // probed because probed holds a reference to it.
        const std::function<void(const CheckLine&)> unseen;
        Checklist probed(unseen);
        ProbeTheService(settings, probed);
        settings.shared->serviceLines = probed.lines();
    }
    for (const CheckLine& line : *settings.shared->serviceLines) {
        list.add(line.name, line.state, line.detail, line.advice);
    }
}

// Always adds three lines, address, connection and certificate, marking the stages after a failure
// as Skipped, so every run lists the same checks.
void ProbeTheService(const PreflightSettings& settings, Checklist& list) {
    const ServiceProbe probe = ProbeService(settings.serviceBase, settings.caFile);
    using Stage = ServiceProbe::Stage;
    // Falls back to the configured base address when the probe could not tell the host.
    const std::string host = probe.host.empty() ? settings.serviceBase : probe.host;
    if (probe.failedAt == Stage::Resolve) {
        list.add("service address", CheckState::Failed, host + " does not resolve: " + probe.error,
                 "check the network connection, the proxy settings and the service address");
        list.add("service connection", CheckState::Skipped, "the address does not resolve");
        list.add("service certificate", CheckState::Skipped, "the address does not resolve");
        return;
    }
    list.add("service address", CheckState::Ok,
             host + (probe.address.empty() ? "" : " is " + probe.address));
    if (probe.failedAt == Stage::Connect) {
        list.add("service connection", CheckState::Failed,
                 settings.serviceBase + " cannot be reached: " + probe.error,
                 "check the network connection, a firewall or proxy in the way, and try again "
                 "later");
        list.add("service certificate", CheckState::Skipped, "no connection");
        return;
    }
    list.add("service connection", CheckState::Ok,
             probe.tls ? "TCP and TLS connect" : "TCP connects (no TLS: the address is http)");
    if (!probe.tls) {
        list.add("service certificate", CheckState::Skipped, "the address is not https");
    } else if (probe.failedAt == Stage::Certificate) {
        list.add("service certificate", CheckState::Failed,
                 "not valid for " + host + ": " + probe.error,
                 "do not send the books to this address: check the service address, the "
                 "computer's date and any proxy that intercepts HTTPS");
    } else {
        list.add("service certificate", CheckState::Ok, "valid for " + host);
    }
}

}  // namespace

// Returns the version number, not the index, of the first entry whose data source name equals the
// given one; the comparison is case-sensitive.
std::optional<int> VersionOfDataSource(const std::string& dataSource) {
    for (int i = 0; i < static_cast<int>(VersionEntries.size()); ++i) {
        if (DataSourceName(VersionNumberOfEntry(i)) == dataSource) {
            return VersionNumberOfEntry(i);
        }
    }
    return std::nullopt;
}

// The order matters: the login needs the chosen company, the tables need the login, and the
// work-directory check needs the tables' estimate of the space the run needs.
std::vector<CheckLine> RunPreflight(const PreflightSettings& settings, System& system,
                                    const std::function<void(const CheckLine&)>& report) {
    Checklist list(report);
    // Every call to the driver runs in a reader process, as in a run: the
    // wizard's, when it is logged in (never a second login beside it), or
    // one of its own, which logs out when the check ends.
    std::unique_ptr<TSageObject> own;
    // The wizard's logged-in object is borrowed and never owned; only a locally created one is
    // destroyed when this returns.
    TSageObject* sage = settings.loggedIn;
    if (!sage) {
        own = std::make_unique<TSageObject>(settings.versionNo);
        own->UseReader(RunningProgramPath());
        sage = own.get();
    }
    // The wizard's hooks are its own again when the check ends.
    struct Hooks {
        TSageObject& sage;
        ProgressCallback progress = sage.OnProgress;
        std::function<void()> pump = sage.OnPump;
        std::function<void(const std::string&, int)> waiting = sage.OnWaiting;
        int recordCount = sage.RecordCount;
        // Declared after own, so the hooks are put back before own is destroyed, and they are put
        // back on a thrown EAbort as well.
        ~Hooks() {
            sage.OnProgress = progress;
            sage.OnPump = pump;
            sage.OnWaiting = waiting;
            sage.RecordCount = recordCount;
        }
    } hooks{*sage};
    // For the check, progress reports are cleared while pump and waiting come from the settings.
    sage->OnProgress = {};
    sage->OnPump = settings.pump;
    sage->OnWaiting = settings.waiting;
    CheckDataSource(settings, *sage, list);
    const std::vector<CompanyFound> companies = CheckCompanies(settings, system, list);

    std::optional<double> needed;
    std::string why;
    const std::optional<CompanyFound> company = ChosenCompany(settings, companies, why);
    bool loggedIn = false;
    // A borrowed login is reported as Ok without logging in again.
    if (settings.loggedIn) {
        loggedIn = true;
        list.add("login", CheckState::Ok,
                 "the wizard's login to " + (company ? company->name : "the chosen company") +
                     " as " + settings.user + ", read-only");
    } else if (!settings.password) {
        list.add("login", CheckState::Skipped, "no user given");
    } else if (!company) {
        list.add("login", CheckState::Skipped, why);
    } else {
        try {
            loggedIn = sage->Login(company->dataPath, settings.user, *settings.password);
            list.add("login", CheckState::Ok,
                     "logged in to " + company->name + " as " + settings.user + ", read-only");
        } catch (const EAbort&) {
            throw;
        } catch (const EReaderStopped& e) {
            list.add("login", CheckState::Failed, e.what(),
                     "the driver failed inside Sage's own ODBC code: check that Sage itself "
                     "opens the company, then try again");
        } catch (const std::exception& e) {
            list.add("login", CheckState::Failed, e.what(), LoginAdvice);
        }
    }
    // The tables are counted only after a login; otherwise needed stays empty and the
    // work-directory check does not compare space.
    if (loggedIn) {
        needed = CheckTables(*sage, settings, list);
    } else {
        list.add("tables", CheckState::Skipped, "they are counted after a login");
    }
    CheckWorkDirectory(system, needed, list);
    CheckService(settings, list);
    // Moves the lines out of the Checklist, which is not used after this.
    return std::move(list.lines());
}

// Only Failed lines count. Skipped lines pass, and an empty list passes.
bool AllChecksHold(const std::vector<CheckLine>& lines) {
    return std::none_of(lines.begin(), lines.end(),
                        [](const CheckLine& l) { return l.state == CheckState::Failed; });
}

// Formats one line as the state padded to eight characters, then "name: detail". Advice follows
// only for a Failed line, on a second line indented to match.
std::string CheckLineText(const CheckLine& line) {
    const char* state = line.state == CheckState::Ok       ? "ok"
                        : line.state == CheckState::Failed ? "FAILED"
                                                           : "skipped";
    char head[16];
    // For example, "FAILED" followed by three spaces; the widest state, "skipped", plus the space
    // needs 9 of the 16 chars.
    std::snprintf(head, sizeof head, "%-8s ", state);
    std::string text = head + line.name + ": " + line.detail;
    if (line.state == CheckState::Failed && !line.advice.empty()) {
        text += "\n         what to do: " + line.advice;
    }
    return text;
}

}  // namespace quillmere
