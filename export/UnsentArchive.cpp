/*
 * Finds the newest complete export archive left in a directory and, once an archive has been sent,
 * renames the same company's older complete archives out of the way. Archive names are matched by
 * one pattern whose captured day, month, year, hour and minute are rearranged into a key that
 * sorts as text in time order. An archive counts only when the name of every export table's file
 * is among its zip entries. The company shown comes from the run's summary when that names one,
 * else from the archive name.
 */
#include "export/UnsentArchive.h"

#include <algorithm>
#include <regex>

#include "export/ControlTotals.h"
#include "export/ExportTables.h"
#include "platform/DirectoryListing.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/ZipFacts.h"

namespace quillmere {

namespace {

// <company>_<DD><MM><YYYY>_<HH><MM>.zip
const std::regex ArchiveName(R"((.+)_([0-9]{2})([0-9]{2})([0-9]{4})_([0-9]{2})([0-9]{2})\.zip)");

// What a retired archive's name ends in instead of ".zip".
constexpr const char* RetiredSuffix = ".superseded";

// Year, month, day, hour, minute of an archive name's match: sorts by time.
std::string TimeKey(const std::smatch& m) {
    // Groups 2 to 6 are day, month, year, hour and minute; putting the year first makes plain
    // string comparison follow time, e.g. "_05032024_1430" gives "202403051430".
    return m[4].str() + m[3].str() + m[2].str() + m[5].str() + m[6].str();
}

// Any exception from the check, including one from a zip that cannot be read, counts as
// incomplete.
bool IsCompleteArchive(const std::string& path) {
    try {
        CheckCompleteArchive(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// "<stem>.superseded.zip", or "<stem>.superseded-2.zip" and on when taken.
std::string RetiredPath(const std::string& archivePath) {
    // Drops the last four characters, the ".zip" that the name pattern requires of every archive
    // passed here.
    const std::string stem = archivePath.substr(0, archivePath.size() - 4);
    std::string path = stem + RetiredSuffix + ".zip";
    // Counting from 2, the first name that neither a file nor a directory holds is taken.
    for (int n = 2; FileExists(path) || DirectoryExists(path); ++n) {
        path = stem + RetiredSuffix + "-" + std::to_string(n) + ".zip";
    }
    return path;
}

// The company's name as the run's summary records it.
std::string SummaryCompany(const std::string& archivePath) {
    const std::string summary = SummaryPath(archivePath);
    if (!FileExists(summary)) {
        return {};
    }
    try {
        for (const std::string& line : ReadTextLines(summary)) {
            if (line.rfind("Company:", 0) == 0) {
                // 8 is the length of "Company:"; spaces after it are skipped, and a line with
                // nothing after the label gives an empty name.
                const auto start = line.find_first_not_of(' ', 8);
                return start == std::string::npos ? "" : line.substr(start);
            }
        }
    } catch (const std::exception&) {
        // unreadable: the archive's name serves
    }
    // An empty name makes FindUnsentArchive use the company part of the archive's name.
    return {};
}

}  // namespace

void CheckCompleteArchive(const std::string& path) {
    if (!FileExists(path)) {
        throw Exception("There is no archive file " + path);
    }
    const std::vector<std::string> names = ZipEntryNames(path);
    for (const ExportTable& table : ExportTables()) {
        if (std::find(names.begin(), names.end(), table.fileName) == names.end()) {
            throw Exception(path + " is not a complete export: it holds no " + table.fileName);
        }
    }
}

std::optional<UnsentArchive> FindUnsentArchive(const std::string& dir) {
    const auto listing = ListDirectory(dir);
    if (!listing) {
        return std::nullopt;
    }
    std::optional<UnsentArchive> newest;
    std::string newestKey;
    for (const DirectoryEntry& entry : listing->entries) {
        std::smatch m;
        if (entry.kind != EntryKind::File || !std::regex_match(entry.name, m, ArchiveName)) {
            continue;
        }
        const std::string key = TimeKey(m);
        // Archives no newer than the best so far are skipped before the costlier zip check; on an
        // equal key the first one found stays.
        if (newest && key <= newestKey) {
            continue;
        }
        const std::string path = JoinPath(dir, entry.name);
        // An incomplete newer archive does not displace an older complete one.
        if (!IsCompleteArchive(path)) {
            continue;
        }
        std::string company = SummaryCompany(path);
        newest = UnsentArchive{
            path, company.empty() ? m[1].str() : company,
            m[2].str() + "/" + m[3].str() + "/" + m[4].str() + " " + m[5].str() + ":" + m[6].str()};
        newestKey = key;
    }
    return newest;
}

std::vector<RetiredArchive> RetireOlderArchives(const std::string& sentPath) {
    std::vector<RetiredArchive> retired;
    const std::string sentName = BareFileName(sentPath);
    std::smatch sent;
    if (!std::regex_match(sentName, sent, ArchiveName)) {
        return retired;
    }
    // The directory part keeps its trailing separator, so dir + name joins them; an empty one
    // means the current directory.
    const std::string dir = sentPath.substr(0, sentPath.size() - sentName.size());
    const auto listing = ListDirectory(dir.empty() ? "." : dir);
    if (!listing) {
        return retired;
    }
    // By time, oldest first, so the log reads in the order the exports were
    // made.
    std::vector<std::pair<std::string, std::string>> older;
    for (const DirectoryEntry& entry : listing->entries) {
        std::smatch m;
        if (entry.kind == EntryKind::File && std::regex_match(entry.name, m, ArchiveName) &&
            m[1].str() == sent[1].str() && TimeKey(m) < TimeKey(sent)) {
            older.emplace_back(TimeKey(m), entry.name);
        }
    }
    std::sort(older.begin(), older.end());
    for (const auto& [key, name] : older) {
        const std::string path = dir + name;
        if (!IsCompleteArchive(path)) {
            continue;  // a run's leftover, never offered anyway
        }
        RetiredArchive archive{path, RetiredPath(path), {}};
        try {
            RenameFile(archive.from, archive.to);
        } catch (const std::exception& e) {
            archive.failure = e.what();
            // A failed rename records why and leaves `to` empty; the remaining archives are still
            // tried.
            archive.to.clear();
        }
        retired.push_back(std::move(archive));
    }
    return retired;
}

std::string UnsentArchiveQuestion(const UnsentArchive& archive) {
    return "An export of " + archive.company + " from " + archive.date +
           " was not sent. Send it now?";
}

}  // namespace quillmere
