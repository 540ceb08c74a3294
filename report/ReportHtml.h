#pragma once
// The migration report as one self-contained HTML page: inline CSS and SVG,
// no script and nothing fetched, laid out for A4 with each section starting
// a page of its own when printed.
#include <string>

#include "report/MigrationReport.h"
#include "report/TextSink.h"

namespace quillmere {

// A money figure as the page shows it: to the penny (half away from zero),
// the thousands separated by commas ("-1,234.57"); `more` when the exact
// figure has more decimal places than the two shown (the page marks it, the
// JSON file holds it exact).
struct ShownMoney {
    std::string text;
    bool more = false;
};
ShownMoney ShowMoney(const DecimalSum& sum);

// Writes the page to `out` section by section.
void WriteReportHtml(const MigrationReport& report, TextSink& out);
// The same as one text.
std::string ReportHtml(const MigrationReport& report);

}  // namespace quillmere
