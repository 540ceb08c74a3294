/*
 * Builds the pieces each export walk uses for one record. ExportRecord reads the current record's
 * columns by name, and AppendRowLine turns the export columns into one line of quoted or bare
 * value texts. Column indexes are resolved once into the caller's `fields` cache. RowFile appends
 * each line with CR LF to a file through a large stdio buffer. Its destructor closes the file
 * without checking, so only Close() reports a failed final flush.
 */
#include "sage/ExportWalk.h"

#include <algorithm>
#include <cerrno>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "sage/ValueText.h"

namespace quillmere {

std::string ExportRecord::Text(std::string_view column) const {
    // Each call looks the column up by name again; the walk's own line building uses the `fields`
    // cache instead.
    return ValueText(query_, query_.FieldIndex(column), settings_);
}

double ExportRecord::Float(std::string_view column) const {
    return query_.AsFloat(query_.FieldIndex(column));
}

int ExportRecord::Integer(std::string_view column) const {
    return query_.AsInteger(query_.FieldIndex(column));
}

bool ExportRecord::IsNull(std::string_view column) const {
    return query_.IsNull(query_.FieldIndex(column));
}

RowFile::RowFile(const std::string& path) {
    file_ = CreateFileForWriting(path);
    // Large writes: a table of many lines costs few system calls.
    std::setvbuf(file_, nullptr, _IOFBF, 256 * 1024);
}

RowFile::~RowFile() {
    if (file_) {
        std::fclose(file_);
    }
}

void RowFile::Add(const std::string& line) {
    if (!file_) {
        throw EInOutError(103);  // file not open
    }
    // A short count from either write raises the errno error; lines_ grows only when both the line
    // and its CR LF reached stdio.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
        std::fwrite("\r\n", 1, 2, file_) != 2) {
        throw EInOutError::FromErrno(errno);
    }
    ++lines_;
}

void RowFile::Close() {
    if (!file_) {
        return;
    }
    // file_ is cleared before flushing, so after a throw the destructor and a second Close() do
    // nothing rather than closing twice.
    std::FILE* f = file_;
    file_ = nullptr;
    const bool flushed = std::fflush(f) == 0;
    // errno is saved straight after fflush because fclose may overwrite it; a failed flush reports
    // its own error, not the one from fclose.
    const int err = errno;
    if (std::fclose(f) != 0 || !flushed) {
        throw EInOutError::FromErrno(flushed ? errno : err);
    }
}

RowFormats::RowFormats(const RegionalSettings& settings)
    : quoted(settings), bare(BareValueSettings(settings)) {}

namespace {

void TellLoss(RowSink& losses, std::size_t column, ValueLoss loss, const odbc::Query& query,
              int field, std::string_view written) {
    // A Rounded loss reports the decimal text as the driver gave it; any other loss reports the
    // UTF-8 text.
    const std::string source =
        loss == ValueLoss::Rounded ? std::string(query.DecimalView(field)) : query.AsUtf8(field);
    losses.ValueLost(column, loss, source, written);
}

}  // namespace

void AppendRowLine(std::string& line, const ExportDefinition& definition, const odbc::Query& query,
                   const RowFormats& formats, std::vector<int>& fields, RowSink* losses) {
    // A cache whose size differs from the column count (for example empty on the first line) is
    // rebuilt, and a failing FieldIndex throws here; a cache of the right size is used as it is.
    if (fields.size() != definition.columns.size()) {
        fields.clear();
        for (const ExportColumn& c : definition.columns) {
            fields.push_back(query.FieldIndex(c.source));
        }
    }
    for (std::size_t i = 0; i < definition.columns.size(); ++i) {
        const ExportColumn& c = definition.columns[i];
        if (i > 0) {
            line += ',';
        }
        const RegionalSettings& settings =
            c.written == Written::Bare ? formats.bare : formats.quoted;
        if (c.written == Written::Quoted) {
            line += '"';
        }
        // start marks where this value's text begins, so the loss report and the quote doubling
        // see only this value.
        const std::size_t start = line.size();
        // A transform column takes ValueText's result and never reports a loss.
        if (c.transform) {
            line += c.transform(ValueText(query, fields[i], settings));
        } else if (const ValueLoss loss = AppendValueText(line, query, fields[i], settings);
                   loss != ValueLoss::None && losses != nullptr) {
            TellLoss(*losses, i, loss, query, fields[i], std::string_view(line).substr(start));
        }
        // A bare value gets no quotes and no doubling, so a quote in its text stays single.
        if (c.written == Written::Bare) {
            continue;
        }
        // Every double quote inside the value doubled, in place: the line
        // grows by one byte per quote and the value is moved up from its
        // end, with no copy of it.
        if (const std::size_t first = line.find('"', start); first != std::string::npos) {
            const std::size_t quotes =
                static_cast<std::size_t>(std::count(line.begin() + first, line.end(), '"'));
            std::size_t from = line.size();
            line.resize(line.size() + quotes);
            std::size_t to = line.size();
            // Example: the value a"b gives quotes = 1, so the line grows by one byte; copying
            // backward from the end writes b, the quote twice, then a, leaving "a""b" once the
            // closing quote follows.
            while (from > first) {
                const char ch = line[--from];
                line[--to] = ch;
                if (ch == '"') {
                    line[--to] = '"';
                }
            }
        }
        line += '"';
    }
}

std::string RowLine(const ExportDefinition& definition, const odbc::Query& query,
                    const RegionalSettings& settings, std::vector<int>& fields) {
    std::string line;
    // RowFormats is made on each call here, unlike the walk's once per table, and no loss sink is
    // given.
    AppendRowLine(line, definition, query, RowFormats(settings), fields);
    return line;
}

std::string WithSortColumn(const std::string& sql, const std::string& sortColumn) {
    // Only the first "%s" is replaced, and SQL without one comes back unchanged; "ORDER BY %s"
    // with NAME gives "ORDER BY NAME".
    const auto at = sql.find("%s");
    if (at == std::string::npos) {
        return sql;
    }
    return sql.substr(0, at) + sortColumn + sql.substr(at + 2);
}

}  // namespace quillmere
