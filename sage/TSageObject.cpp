/*
 * Finds the companies of a Sage installation, logs in to one and walks its ledgers, either in this
 * process through an ODBC connection or through a SageReader started by UseReader. Every call that
 * touches the driver checks reader_ first and, when it is set, hands the work to the reader
 * process, forwarding OnPump and OnWaiting to it; otherwise it uses Connection. SelectCompany
 * reads the company list and each company's setup file, warns about the ones it cannot read and
 * lets the view pick one. ExportRows walks a query through WalkQuery, which settles RecordCount
 * from the driver, a known count or a COUNT statement, and reports progress as it goes.
 */
#include "sage/TSageObject.h"

#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/RegionalSettings.h"
#include "platform/odbc/OdbcDataSources.h"
#include "platform/odbc/OdbcQuery.h"
#include "platform/odbc/OdbcSingleRow.h"
#include "sage/CompanyList.h"
#include "sage/SageReader.h"
#include "sage/SourceStatements.h"

namespace quillmere {

namespace {

// A name inside `dir` matched without regard to case, or the name as given.
std::string ResolveIgnoringCase(const std::string& dir, const std::string& name) {
    // When no name in the directory matches, the plain joined path comes back, so the result may
    // name a file that does not exist.
    if (auto found = FindIgnoringCase(dir, name)) {
        return *found;
    }
    return JoinPath(dir, name);
}

// A path as a message shows it: control characters escaped, and cut short
// when a damaged file made it very long.
std::string ShownPath(const std::string& path) {
    // The path is cut to 200 characters before escaping, so the escaped text may still be longer;
    // "..." marks a cut.
    constexpr std::size_t MaxShown = 200;
    std::string shown = VisibleText(path.size() > MaxShown ? path.substr(0, MaxShown) : path);
    return path.size() > MaxShown ? shown + "..." : shown;
}

struct Company {
    std::string name;      // UTF-8
    std::string dataPath;  // the line + separator + ACCDATA, exact
};

}  // namespace

std::optional<CompanyListFile> ReadCompanyList(const std::string& homeDir) {
    // The list file is looked up as "company", in any case, inside the home directory; no such
    // file gives nullopt, which SelectCompany shows as NoCompanyListMessage.
    const auto list = FindIgnoringCase(WithTrailingBackslash(homeDir), "company");
    if (!list || !FileExists(*list)) {
        return std::nullopt;
    }
    CompanyListFile file{*list, {}};
    for (const std::string& dir : CompanyDirectories(ReadWholeFile(*list))) {
        // The entry is added before its paths are resolved, so a directory that fails still
        // appears with empty paths and its problem text, and the caller can name it.
        CompanyListEntry& entry = file.entries.emplace_back();
        entry.directory = dir;
        try {
            entry.dataPath = ResolveIgnoringCase(dir, "ACCDATA");
            entry.setupFile = ResolveIgnoringCase(entry.dataPath, "SETUP.DTA");
        } catch (const Exception& e) {
            entry.dataPath.clear();
            entry.setupFile.clear();
            entry.problem = e.what();
        }
    }
    return file;
}

std::string DataSourceName(int versionNo) {
    // Version 28, for example, gives "SageLine50v28".
    return "SageLine50v" + std::to_string(versionNo);
}

std::string ConnectionStringValue(const std::string& value) {
    // Braces are needed for a value with ";", "{" or "}", or with a blank at either end; inside
    // them each "}" is doubled, so "a}b" becomes "{a}}b}". An empty value passes unchanged.
    const bool needsBraces = value.find_first_of(";{}") != std::string::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsBraces) {
        return value;
    }
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    out += '}';
    return out;
}

std::string OdbcConnectionString(int versionNo, const std::string& userId,
                                 const std::string& password, const std::string& dataPath) {
    return "DSN=" + DataSourceName(versionNo) + ";UID=" + ConnectionStringValue(userId) +
           ";PWD=" + ConnectionStringValue(password) + ";DIR=" + ConnectionStringValue(dataPath);
}

std::string WithTrailingBackslash(const std::string& path) {
    return WithTrailingSeparator(path);
}

std::string ReadCompanyName(const std::string& setupFile) {
    // Only the first 63 bytes of the setup file are read and handed to CompanyNameFromSetup.
    return CompanyNameFromSetup(ReadFileBytesAt(setupFile, 0, 63));
}

TSageObject::TSageObject(int versionNo)
    : VersionNo(versionNo), Settings(RegionalSettingsFromEnvironment()) {}

TSageObject::~TSageObject() = default;

void TSageObject::SelectCompany(WizardView& view, std::string& companyName,
                                std::string& companyPath) {
    std::string chosenPath;
    // With no HomeDir nothing is read: companyPath ends empty and companyName is left as it was.
    if (!HomeDir.empty()) {
        const auto list = ReadCompanyList(HomeDir);
        if (!list) {
            view.messageBox(NoCompanyListMessage, MsgType::Error, MsgButtons::OK);
        } else {
            std::vector<Company> companies;
            // UnreadableCompanies is rebuilt on each call, so it names only the companies left out
            // this time.
            UnreadableCompanies.clear();
            for (const CompanyListEntry& entry : list->entries) {
                // A company that cannot be read (deleted since, or a damaged
                // line) is left out and named; the others stay reachable.
                if (!entry.problem.empty()) {
                    UnreadableCompanies.push_back(ShownPath(entry.directory) + ": " +
                                                  entry.problem);
                    continue;
                }
                Company c{{}, entry.dataPath};
                try {
                    c.name = ReadCompanyName(entry.setupFile);
                } catch (const Exception& e) {
                    UnreadableCompanies.push_back(ShownPath(entry.setupFile) + ": " + e.what());
                    continue;
                }
                if (c.name.empty()) {
                    UnreadableCompanies.push_back(ShownPath(entry.setupFile) + ": no company name");
                    continue;
                }
                companies.push_back(std::move(c));
            }
            if (!UnreadableCompanies.empty()) {
                std::string text = "These companies of the company list " + list->path +
                                   " cannot be read and are left out:";
                for (const std::string& line : UnreadableCompanies) {
                    text += "\n" + line;
                }
                view.messageBox(text, MsgType::Warning, MsgButtons::OK);
                // The warning comes first, so the user has seen why before the call fails for want
                // of any readable company.
                if (companies.empty()) {
                    throw Exception("No company of the company list " + list->path +
                                    " can be read");
                }
            }
            // A single readable company is taken without showing the grid.
            if (companies.size() == 1) {
                companyName = companies.front().name;
                chosenPath = companies.front().dataPath;
            } else {
                // The grid shows the blanks of a path as "_"; the path chosen
                // is the company's own, so a "_" in a directory name survives.
                std::vector<std::pair<std::string, std::string>> rows;
                for (const Company& c : companies) {
                    std::string shown = c.dataPath;
                    for (char& ch : shown) {
                        if (ch == ' ') {
                            ch = '_';
                        }
                    }
                    rows.emplace_back(c.name, shown);
                }
                // Rows are numbered from 1. When no row comes back, companyName is left as it was;
                // companyPath stays empty unless a company row was picked.
                if (const auto row = view.chooseCompany(rows)) {
                    if (*row >= 1 && static_cast<std::size_t>(*row) <= companies.size()) {
                        companyName = companies[static_cast<std::size_t>(*row - 1)].name;
                        chosenPath = companies[static_cast<std::size_t>(*row - 1)].dataPath;
                    } else {
                        companyName.clear();  // an empty row of the grid
                    }
                }
            }
        }
    }
    // companyPath is written on every path, empty when nothing was chosen.
    companyPath = chosenPath;
}

void TSageObject::UseReader(const std::string& program) {
    reader_ = std::make_unique<SageReader>(program);
    // The lambdas look up OnPump and OnWaiting at each call, so handlers set or changed after
    // UseReader still reach the reader; they capture this, which owns reader_.
    reader_->OnPump = [this] {
        if (OnPump) {
            OnPump();
        }
    };
    reader_->OnWaiting = [this](const std::string& doing, int seconds) {
        if (OnWaiting) {
            OnWaiting(doing, seconds);
        }
    };
}

std::vector<std::string> TSageObject::DataSourceNames() {
    return reader_ ? reader_->DataSourceNames() : odbc::DataSourceNames();
}

bool TSageObject::Login(const std::string& companyPath, const std::string& userId,
                        const std::string& password) {
    if (reader_) {
        // In reader mode the previous company's categories and chosen chart are dropped before the
        // reader logs in, and Connection is not touched.
        Categories.clear();
        ChosenChart.clear();
        return reader_->Login(VersionNo, Settings, companyPath, userId, password);
    }
    // An open connection is closed first, so each login opens with the new connection string.
    if (Connection.Connected()) {
        Connection.Close();
    }
    Connection.SetConnectionString(OdbcConnectionString(VersionNo, userId, password, companyPath));
    Connection.SetLoginTimeout(15);
    Connection.Open();
    return Connection.Connected();
}

void TSageObject::Logout() {
    if (reader_) {
        reader_->Logout();
    }
    Connection.Close();
}

std::vector<odbc::SingleValue> TSageObject::SingleRow(const std::string& sql,
                                                      const std::string& doing) {
    if (reader_) {
        return reader_->SingleRow(sql, doing);
    }
    return odbc::SingleRow(Connection, sql);
}

void TSageObject::ExportLedger(Ledger ledger, const std::string& sortColumn, RowSink& rows) {
    if (reader_) {
        // The reader gets the current RecordCount, which it keeps when its walk sets none, and
        // KnownCount. KnownCount is then reset to -1 so a known count serves one export only, as
        // WalkQuery does in process.
        RecordCount =
            reader_->Export(ledger, sortColumn, rows, OnProgress,
                            std::string("reading ") + LedgerTitle(ledger), RecordCount, KnownCount);
        KnownCount = -1;
        return;
    }
    ExportRows(LedgerExport(ledger, *this), sortColumn, rows);
}

int TSageObject::CountRecords(const std::string& sql) {
    try {
        // The count runs as a separate statement over the query's own FROM and WHERE; an empty row
        // or a null value means unknown.
        const std::vector<odbc::SingleValue> row = odbc::SingleRow(Connection, CountStatement(sql));
        if (row.empty() || !row[0].text) {
            return UnknownRecordCount;
        }
        const long long n = std::atoll(row[0].text->c_str());
        // Negative counts mean unknown, and counts past INT_MAX are clamped, e.g. 3000000000 gives
        // 2147483647; text that is not a number reads as 0 through atoll.
        return n < 0 ? UnknownRecordCount : n > INT_MAX ? INT_MAX : static_cast<int>(n);
    } catch (const odbc::EOdbcError& e) {
        if (odbc::LostConnection(Connection, e)) {
            throw;
        }
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
    }
    // A data source that cannot count: the count is known when the walk ends.
    return UnknownRecordCount;
}

void TSageObject::WalkQuery(const std::string& sql, bool countRecords,
                            const std::function<void(const ExportRecord&)>& perRecord) {
    odbc::Query query(Connection);  // released on every path
    query.SetSql(sql);
    query.Open();
    query.First();
    RowsPerFetch = query.RowsPerFetch();
    DriverCount = query.RecordCount();
    // KnownCount is read and reset before the count is settled, so it applies to this walk alone,
    // even when countRecords is false.
    const int known = KnownCount;
    KnownCount = -1;
    if (countRecords) {
        // The driver's own count wins, then a count the caller knew, and only then a COUNT
        // statement, which costs an extra query.
        RecordCount = DriverCount >= 0 ? DriverCount : known >= 0 ? known : CountRecords(sql);
    }
    const bool unknown = countRecords && RecordCount < 0;
    const ExportRecord record(query, Settings);
    // counter runs one ahead of the records handled: after 199 records it reaches 200, and
    // progress reports 200 of RecordCount. Every 200th step either reports progress or, when not
    // counting, calls OnPump so a stop can still be raised.
    int counter = 1;
    while (!query.Eof()) {
        perRecord(record);
        query.Next();
        ++counter;
        if (counter % 200 == 0) {
            if (countRecords && OnProgress) {
                OnProgress(counter, RecordCount);
            } else if (!countRecords && OnPump) {
                OnPump();
            }
        }
    }
    // unknown was fixed before the walk, so RecordCount is replaced only when no count was known
    // at the start; with 450 records counter ends at 451 and RecordCount becomes 450.
    if (unknown) {
        // Known now: the bar gets its maximum.
        RecordCount = counter - 1;
        if (OnProgress) {
            OnProgress(RecordCount, RecordCount);
        }
    }
}

void TSageObject::ExportRows(const ExportDefinition& definition, const std::string& sortColumn,
                             RowSink& rows) {
    const std::string sql = WithSortColumn(definition.sql, sortColumn);
    // A sink that wants no lines still gets the walk, so the record count and the driver's figures
    // are still set.
    if (!rows.WantsLines()) {
        WalkQuery(sql, definition.countRecords, [](const ExportRecord&) {});
        return;
    }
    rows.Add(definition.header);
    std::vector<int> fields;
    const RowFormats formats(Settings);
    const bool totals = rows.WantsTotals();
    std::string line;
    WalkQuery(sql, definition.countRecords, [&](const ExportRecord& record) {
        // Without a filter every record is kept; a kept record reaches the totals before its line
        // is added. line and fields are shared across all records, and line is cleared each time.
        if (!definition.filter || definition.filter(record)) {
            if (totals) {
                rows.Kept(record.Query());
            }
            line.clear();
            AppendRowLine(line, definition, record.Query(), formats, fields, &rows);
            rows.Add(line);
        }
    });
}

}  // namespace quillmere
