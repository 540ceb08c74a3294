/*
 * Turns the values of an ODBC query into export-line text, one field at a time. AppendValueText
 * reads a field once and chooses the writer by its kind: text goes out as Windows-1252, decimals
 * through AppendDecimalValueText and floats through FloatValueText with the regional decimal
 * separator, and dates and times through per-thread caches keyed by the packed value. The
 * ValueLoss it returns tells the caller whether characters were replaced or decimal places
 * dropped. DateText and TimeText return references into those caches, and the public *ValueText
 * functions copy them into strings that outlive later calls.
 */
#include "sage/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/CodePage.h"
#include "sage/DatePicture.h"

namespace quillmere {

namespace {

// Uses the given picture when the regional settings carry an empty one, so formatting always has a
// pattern.
std::string Pattern(const std::string& pattern, const char* fallback) {
    return pattern.empty() ? fallback : pattern;
}

// Formatting through the locale costs more than everything else a table
// line needs, and a company's books hold few distinct dates and times of
// day: each text is made once for the formats in use and then reused.
class FormatCache {
  public:
    // Calls `make` only the first time a key is asked for under the current locale and pattern. A
    // change of either, or more than MaxTexts entries, empties the map first, so a returned
    // reference lasts only until a call that clears it.
    template <class Make>
    const std::string& Text(const std::string& locale, const std::string& pattern, int key,
                            Make make) {
        if (locale != locale_ || pattern != pattern_ || texts_.size() > MaxTexts) {
            texts_.clear();
            locale_ = locale;
            pattern_ = pattern;
        }
        auto [at, added] = texts_.try_emplace(key);
        if (added) {
            at->second = make();
        }
        return at->second;
    }

  private:
    static constexpr std::size_t MaxTexts = 100000;
    std::string locale_;
    std::string pattern_;
    std::unordered_map<int, std::string> texts_;
};

// thread_local gives each thread its own caches, so there is no locking, and no other thread can
// clear a reference handed out here.
thread_local FormatCache DateTexts;
thread_local FormatCache TimeTexts;

}  // namespace

// Keeps at most four places, drops trailing zeros, and returns true when a non-zero digit past the
// fourth place was lost. Example: "-12.34565" fills the buffer with "0", "12" and "3456", the
// fifth place 5 rounds it to "0123457", and "-12", the separator and "3457" are written, returning
// true. An empty or blank text yields "0".
bool AppendDecimalValueText(std::string& out, std::string_view digits, char decimalSeparator) {
    std::string_view s = digits;
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(whole.begin(), whole.end(), isDigit) ||
        !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
        out += digits;  // not a plain number (NaN, ...): as delivered
        return false;
    }
    // A carry digit, the whole digits ("0" for none) and four places,
    // rounded half away from zero at the fourth place.
    char stack[96];
    std::string heap;
    const std::size_t wholeSize = whole.empty() ? 1 : whole.size();
    const std::size_t size = 1 + wholeSize + 4;
    char* buf = stack;
    // The stack buffer serves up to 91 whole digits; longer numbers use the heap string.
    if (size > sizeof stack) {
        heap.resize(size);
        buf = heap.data();
    }
    buf[0] = '0';
    if (whole.empty()) {
        buf[1] = '0';
    } else {
        std::copy(whole.begin(), whole.end(), buf + 1);
    }
    char* places = buf + 1 + wholeSize;
    for (std::size_t i = 0; i < 4; ++i) {
        places[i] = i < fraction.size() ? fraction[i] : '0';
    }
    // The carry runs left through nines: "9.99995" becomes "100000", so the carry digit turns to 1
    // and the text is "10".
    if (fraction.size() > 4 && fraction[4] >= '5') {
        char* d = buf + size - 1;
        while (*d == '9') {
            *d-- = '0';
        }
        ++*d;  // stops at the carry digit at the latest
    }
    std::size_t placesKept = 4;
    while (placesKept > 0 && places[placesKept - 1] == '0') {
        --placesKept;
    }
    const char* first = buf;
    // Leading zeros go, but the last whole digit stays, so 0.5 keeps its "0" before the separator.
    while (first < places - 1 && *first == '0') {
        ++first;
    }
    // Tested after rounding, so "-0.00001" prints "0" rather than "-0".
    const bool zero = first == places - 1 && *first == '0' && placesKept == 0;
    if (negative && !zero) {
        out += '-';
    }
    out.append(first, static_cast<std::size_t>(places - first));
    if (placesKept > 0) {
        out += decimalSeparator;
        out.append(places, placesKept);
    }
    // A non-zero digit past the fourth place counts as a loss even when it rounded down, as in
    // "1.00001".
    return fraction.size() > 4 && fraction.find_first_not_of('0', 4) != std::string_view::npos;
}

std::string DecimalValueText(std::string_view digits, char decimalSeparator) {
    std::string out;
    AppendDecimalValueText(out, digits, decimalSeparator);
    return out;
}

// Gives 15 significant digits with trailing zeros dropped; exponents from -5 to 14 are written out
// in full, others as mantissa and "E" exponent. Examples: 1234.5 gives "1234", separator, "5";
// 1.5e-7 gives "1", separator, "5E-7".
std::string FloatValueText(double value, char decimalSeparator) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0) {
        return "0";
    }
    // 15 significant digits, rounded once: d.dddddddddddddde±x
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string text = buf;
    const bool negative = text.front() == '-';
    if (negative) {
        text.erase(0, 1);
    }
    const auto e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string mantissa = text.substr(0, 1) + text.substr(2, e - 2);  // 15 digits
    while (mantissa.size() > 1 && mantissa.back() == '0') {
        mantissa.pop_back();
    }
    std::string out = negative ? "-" : "";
    if (exponent < -5 || exponent >= 15) {
        out += mantissa[0];
        if (mantissa.size() > 1) {
            out += decimalSeparator;
            out += mantissa.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    // Exponent -k puts k - 1 zeros after "0" and the separator: 0.00012 has exponent -4 and gives
    // "0", separator, "000", "12".
    if (exponent < 0) {
        out += '0';
        out += decimalSeparator;
        out += std::string(static_cast<std::size_t>(-exponent - 1), '0');
        out += mantissa;
        return out;
    }
    const std::size_t wholeDigits = static_cast<std::size_t>(exponent) + 1;
    // A mantissa shorter than the whole part is padded with zeros: 1.2e5 has mantissa "12" and six
    // whole digits, giving "120000".
    if (mantissa.size() <= wholeDigits) {
        out += mantissa + std::string(wholeDigits - mantissa.size(), '0');
    } else {
        out += mantissa.substr(0, wholeDigits);
        out += decimalSeparator;
        out += mantissa.substr(wholeDigits);
    }
    return out;
}

namespace {

// The cached texts, by reference: valid until the next call on this thread.
const std::string& DateText(const odbc::DateValue& date, const RegionalSettings& settings) {
    // Packs the date as (year × 16 + month) × 32 + day, which keeps keys distinct while month is
    // below 16 and day below 32.
    const int key = (date.year * 16 + date.month) * 32 + date.day;
    // The picture's UTF-8 output is converted to Windows-1252 like the rest of the line; a change
    // of locale or short date format empties the cache.
    return DateTexts.Text(settings.localeName, settings.shortDateFormat, key, [&] {
        return Cp1252FromUtf8(FormatDatePicture(date.year, date.month, date.day,
                                                Pattern(settings.shortDateFormat, "dd/MM/yyyy"),
                                                settings));
    });
}

const std::string& TimeText(const odbc::TimeValue& time, const RegionalSettings& settings) {
    // The same packing for a time of day: 13:05:09 gives (13 × 64 + 5) × 64 + 9 = 53577.
    const int key = (time.hour * 64 + time.minute) * 64 + time.second;
    return TimeTexts.Text(settings.localeName, settings.longTimeFormat, key, [&] {
        return Cp1252FromUtf8(FormatTimePicture(time.hour, time.minute, time.second,
                                                Pattern(settings.longTimeFormat, "HH:mm:ss"),
                                                settings));
    });
}

// The time is left out only at 00:00:00 with a fraction below 1000000; otherwise a space and the
// long time follow.
void AppendTimestampText(std::string& out, const odbc::TimestampValue& stamp,
                         const RegionalSettings& settings) {
    out += DateText(stamp.date, settings);
    const bool midnight = stamp.time.hour == 0 && stamp.time.minute == 0 &&
                          stamp.time.second == 0 && stamp.fraction < 1000000;
    if (!midnight) {
        out += ' ';
        out += TimeText(stamp.time, settings);
    }
}

}  // namespace

std::string DateValueText(const odbc::DateValue& date, const RegionalSettings& settings) {
    return DateText(date, settings);
}

std::string TimeValueText(const odbc::TimeValue& time, const RegionalSettings& settings) {
    return TimeText(time, settings);
}

std::string TimestampValueText(const odbc::TimestampValue& stamp,
                               const RegionalSettings& settings) {
    std::string text;
    AppendTimestampText(text, stamp, settings);
    return text;
}

// Null appends nothing and reports None; Replaced means characters had no Windows-1252 form,
// Rounded that a decimal lost places.
ValueLoss AppendValueText(std::string& out, const odbc::Query& query, int field,
                          const RegionalSettings& settings) {
    // Every value of every line comes here: it is read once, with its kind.
    const odbc::Value value = query.Read(field);
    if (value.null) {
        return ValueLoss::None;
    }
    switch (value.kind) {
        case odbc::ValueKind::Text:
            // Narrow text is appended by the query itself and wide text converted here; a positive
            // count of replaced characters means Replaced.
            if (value.narrowText) {
                return query.AppendText(field, out) > 0 ? ValueLoss::Replaced : ValueLoss::None;
            }
            return AppendCp1252FromUtf16(out, value.wide) > 0 ? ValueLoss::Replaced
                                                              : ValueLoss::None;
        case odbc::ValueKind::Integer: {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value.integer).ptr;
            out.append(digits, end);
            break;
        }
        case odbc::ValueKind::Decimal:
            return AppendDecimalValueText(out, value.digits, settings.decimalSeparator)
                       ? ValueLoss::Rounded
                       : ValueLoss::None;
        case odbc::ValueKind::Float:
            out += FloatValueText(value.real, settings.decimalSeparator);
            break;
        case odbc::ValueKind::Date:
            out += DateText(value.stamp.date, settings);
            break;
        case odbc::ValueKind::Time:
            out += TimeText(value.stamp.time, settings);
            break;
        case odbc::ValueKind::Timestamp:
            AppendTimestampText(out, value.stamp, settings);
            break;
        case odbc::ValueKind::Boolean:
            out += value.integer != 0 ? "True" : "False";
            break;
    }
    return ValueLoss::None;
}

std::string ValueText(const odbc::Query& query, int field, const RegionalSettings& settings) {
    std::string out;
    AppendValueText(out, query, field, settings);
    return out;
}

// Only a comma decimal separator becomes a point; every other separator and setting is kept.
RegionalSettings BareValueSettings(const RegionalSettings& settings) {
    RegionalSettings bare = settings;
    if (bare.decimalSeparator == ',') {
        bare.decimalSeparator = '.';
    }
    return bare;
}

}  // namespace quillmere
