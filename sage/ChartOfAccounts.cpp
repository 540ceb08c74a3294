// The chart of accounts: choosing the chart, loading its category ranges and
// looking an account's category up.
#include "sage/ChartOfAccounts.h"

#include <charconv>
#include <exception>
#include <optional>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/odbc/OdbcQuery.h"
#include "sage/SageReader.h"
#include "sage/TSageObject.h"
#include "sage/ValueText.h"

namespace quillmere {

namespace {

// Every column is selected, and the fields are then looked up by name.
const std::string ChartListSql = "SELECT * FROM chart_list ORDER BY chart";
// The %d is not a printf format. WithChartNumber replaces it with the chart number.
const std::string CategoryRangesSql =
    "SELECT a.title, b.category, b.flag_asset_liability, b.name, b.low, b.high FROM cat_title a "
    "INNER JOIN category b ON a.category = b.category WHERE a.chart=%d";

// Strips bytes of 32 or below, meaning blanks and control characters, from both ends. The unsigned
// cast keeps bytes above 127 from being trimmed. An all-blank string gives an empty string.
std::string Trimmed(const std::string& s) {
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 32) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) {
        --last;
    }
    return s.substr(first, last - first);
}

// Replaces the first "%d" with the number. Chart 3 gives "... WHERE a.chart=3".
std::string WithChartNumber(const std::string& sql, int chart) {
    const auto at = sql.find("%d");
    return sql.substr(0, at) + std::to_string(chart) + sql.substr(at + 2);
}

}  // namespace

// Chart text "  2 " and name "UK" give "2 - UK".
std::string ChartItemText(const std::string& chartText, const std::string& name) {
    return Trimmed(chartText) + " - " + name;
}

// Reverses ChartItemText. The text before the first '-' is trimmed, one leading '+' is dropped,
// and what remains must be a whole integer. "2 - UK" gives 2. "-3" leaves empty text before the
// dash and throws. " x - y" also throws.
int ChartNumberOfItem(const std::string& item) {
    const std::string text = Trimmed(item.substr(0, item.find('-')));
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    int chart = 0;
    const auto [end, ec] = std::from_chars(first, last, chart);
    if (first == last || ec != std::errc() || end != last) {
        throw Exception("'" + text + "' is not a valid chart number");
    }
    return chart;
}

// The first range in list order that holds accountRef, bounds included, wins. If none holds it,
// the result is empty. Because the comparison is on text, "12" falls within "1000".."1999".
std::string CategoryTitleOf(const CategoryList& categories, const std::string& accountRef) {
    // std::string compares as unsigned bytes, a prefix first: the order the
    // ranges are defined in.
    for (const auto& [title, range] : categories) {
        if (accountRef < range->Low || accountRef > range->High) {
            continue;
        }
        return range->Title;
    }
    return {};
}

// With a reader, the work is handed to it. Otherwise the result depends on the row count. With
// several rows, items holds them all and only/onlyItem are cleared. With one row, items is emptied
// and only/onlyItem describe that row. With none, onlyItem is "0".
ChartChoices TSageObject::ListCharts() {
    if (reader_) {
        return reader_->Charts();
    }
    odbc::Query query(Connection);
    query.SetSql(ChartListSql);
    query.Open();
    query.First();
    // The charts are read whole: a driver need not tell how many there are.
    ChartChoices choices;
    std::exception_ptr onlyFailed;
    std::optional<int> name;
    for (int record = 0; !query.Eof(); query.Next(), ++record) {
        if (record == 0) {
            // The only chart, should no second follow.
            name = query.FindField("NAME");
            try {
                choices.only = query.AsInteger(query.FieldIndex("chart"));
                choices.onlyItem =
                    name ? ChartItemText(std::to_string(choices.only),
                                         Utf8FromCp1252(ValueText(query, *name, Settings)))
                         : std::to_string(choices.only);
            } catch (const Exception&) {
                // A failure reading the first row is held back. It is rethrown only if that row
                // turns out to be the only chart.
                onlyFailed = std::current_exception();
            }
        }
        // Several charts need their names (the only one may go without).
        const int nameField = name ? *name : record > 0 ? query.FieldIndex("NAME") : -1;
        choices.items.push_back(ChartItemText(
            ValueText(query, query.FieldIndex("CHART"), Settings),
            nameField < 0 ? std::string() : Utf8FromCp1252(ValueText(query, nameField, Settings))));
    }
    if (choices.items.size() <= 1) {
        if (onlyFailed) {
            std::rethrow_exception(onlyFailed);
        }
        if (choices.items.empty()) {
            choices.onlyItem = "0";
        }
        choices.items.clear();
    } else {
        choices.only = 0;
        choices.onlyItem.clear();
    }
    return choices;
}

// With no items, the single chart (or none) is taken without asking the view. Otherwise a negative
// or out-of-range choice, such as a cancelled dialog, throws ENoChartChosen. The chart number is
// parsed back out of the chosen item's text.
int TSageObject::ChooseChart(WizardView& view) {
    const ChartChoices choices = ListCharts();
    if (choices.items.empty()) {
        ChosenChart = choices.onlyItem;
        return choices.only;
    }
    const int chosen = view.chooseChart(choices.items);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= choices.items.size()) {
        throw ENoChartChosen();
    }
    ChosenChart = choices.items[static_cast<std::size_t>(chosen)];
    return ChartNumberOfItem(ChosenChart);
}

void TSageObject::LoadChartCategories(WizardView& view) {
    LoadCategoriesOfChart(ChooseChart(view));
}

// Rows are appended to Categories, which is not cleared first. Each row is paired with its title.
void TSageObject::LoadCategoriesOfChart(int chart) {
    if (reader_) {
        reader_->LoadCategories(chart, Categories, OnProgress);
        return;
    }
    WalkQuery(WithChartNumber(CategoryRangesSql, chart), true, [this](const ExportRecord& r) {
        const std::string title = r.Text("title");
        Categories.emplace_back(
            title, std::make_unique<TChartAccount>(title, r.Integer("category"),
                                                   r.Integer("flag_asset_liability"), r.Text("low"),
                                                   r.Text("high")));
    });
}

std::string TSageObject::NominalCategory(const std::string& accountRef) const {
    return CategoryTitleOf(Categories, accountRef);
}

}  // namespace quillmere
