#pragma once
// An export archive that an earlier run left in the program's directory:
// its upload was refused or failed, or it was never attempted.
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

struct UnsentArchive {
    std::string path;
    std::string company;  // as its summary names it, else the archive name's part
    std::string date;     // "DD/MM/YYYY HH:MM", from the archive's name
};

// The newest complete archive in `dir`: a file named as the export run names
// its archives ("<company>_<DDMMYYYY>_<HHMM>.zip") that is a whole zip file
// holding the eight tables. An archive cut short by a stopped run is none.
std::optional<UnsentArchive> FindUnsentArchive(const std::string& dir);

// "An export of <company> from <date> was not sent. Send it now?"
std::string UnsentArchiveQuestion(const UnsentArchive& archive);

// Raises Exception, saying why, unless `path` is a complete archive.
void CheckCompleteArchive(const std::string& path);

// An archive made out of date by a later export of its company that the
// service accepted: sending it would import books older than those already
// imported.
struct RetiredArchive {
    std::string from;
    std::string to;       // its new name; empty when it could not be renamed
    std::string failure;  // why it could not
};

// Once the service has accepted `sentPath`: every complete archive of the
// same company (the same name before the date) in its directory whose date
// and time are earlier is renamed "<name>.superseded.zip" (a number added
// when that name is taken), a name that is never offered. It stays on disk.
// `sentPath` itself may be gone already; a name that is not an archive's
// retires nothing.
std::vector<RetiredArchive> RetireOlderArchives(const std::string& sentPath);

}  // namespace quillmere
