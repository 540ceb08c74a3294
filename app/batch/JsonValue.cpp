/*
 * Parses JSON text into a JsonValue tree by recursive descent and reads values back out.
 * JsonParser walks a reference to the caller's text with one byte offset, at_, each method
 * consuming what it reads and leaving at_ just past it; any fault throws Exception naming that
 * offset. Parse makes a parser for one call only, so the referenced text outlives it.
 */
#include "app/batch/JsonValue.h"

#include <charconv>

#include "platform/Exceptions.h"

namespace quillmere {

class JsonParser {
  public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    JsonValue Document() {
        JsonValue value = Value(0);
        Blanks();
        // Only blanks may follow the top value: "{} x" fails at byte 3, the x.
        if (at_ != text_.size()) {
            Fail("text after the document");
        }
        return value;
    }

  private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw Exception("not valid JSON at byte " + std::to_string(at_) + ": " + what);
    }

    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    // Compares at the current offset and advances only on a match; compare limits the count to
    // what is left, so a short tail just fails to match.
    bool Take(const char* word) {
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) == 0) {
            at_ += w.size();
            return true;
        }
        return false;
    }

    void Expect(char c) {
        Blanks();
        if (at_ >= text_.size() || text_[at_] != c) {
            Fail(std::string("'") + c + "' expected");
        }
        ++at_;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    unsigned Hex4() {
        // All four digits must be there before any is read, so the loop cannot run past the end.
        if (at_ + 4 > text_.size()) {
            Fail("a \\u escape is cut short");
        }
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                Fail("a \\u escape holds a character that is not hexadecimal");
            }
        }
        return code;
    }

    std::string String() {
        Expect('"');
        std::string out;
        while (true) {
            if (at_ >= text_.size()) {
                Fail("a string is not closed");
            }
            const char c = text_[at_++];
            if (c == '"') {
                return out;
            }
            // Bytes of 0x80 and up are copied as they are, so UTF-8 text passes through unchanged;
            // only bytes below 0x20 must be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                Fail("a control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                Fail("a string is not closed");
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = Hex4();
                    if (code >= 0xD800 && code < 0xDC00 && Take("\\u")) {
                        const unsigned low = Hex4();
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    Fail("an unknown escape");
            }
        }
    }

    JsonValue Value(int depth) {
        // Each object or array level adds one to depth, so 65 levels at most nest before the parse
        // fails, which bounds the recursion.
        if (depth > 64) {
            Fail("nested too deep");
        }
        Blanks();
        // A value keeps its default-constructed kind unless a branch below sets it, which is how
        // null is returned.
        JsonValue value;
        if (at_ >= text_.size()) {
            Fail("a value expected");
        }
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            value.kind_ = JsonValue::Kind::Object;
            Blanks();
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return value;
            }
            do {
                Blanks();
                std::string key = String();
                Expect(':');
                // A key given twice keeps its last value.
                value.members_[key] = Value(depth + 1);
                Blanks();
            } while (at_ < text_.size() && text_[at_] == ',' && ++at_);
            Expect('}');
        } else if (c == '[') {
            ++at_;
            value.kind_ = JsonValue::Kind::Array;
            Blanks();
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return value;
            }
            do {
                value.items_.push_back(Value(depth + 1));
                Blanks();
            } while (at_ < text_.size() && text_[at_] == ',' && ++at_);
            Expect(']');
        } else if (c == '"') {
            value.kind_ = JsonValue::Kind::String;
            value.text_ = String();
        } else if (Take("true") || Take("false")) {
            value.kind_ = JsonValue::Kind::Bool;
            // Take has consumed the word, so its last two bytes tell them apart: "true" ends in
            // "ue", "false" in "se".
            value.bool_ = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else if (Take("null")) {
        } else {
            // Not strtod: the locale's decimal separator must not matter.
            const char* start = text_.c_str() + at_;
            // from_chars takes a leading '-' but not '+', and stops where the number ends, so
            // "12abc" gives 12 and leaves "abc" for the caller to reject.
            const auto [end, ec] =
                std::from_chars(start, text_.c_str() + text_.size(), value.number_);
            if (ec != std::errc() || end == start) {
                Fail("a value expected");
            }
            at_ += static_cast<std::size_t>(end - start);
            value.kind_ = JsonValue::Kind::Number;
        }
        return value;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

const JsonValue& JsonValue::operator[](const std::string& key) const {
    // A key that is not there gives one shared default value rather than inserting one, so chained
    // lookups such as v["a"]["b"] work on a const tree.
    static const JsonValue none;
    const auto it = members_.find(key);
    return it == members_.end() ? none : it->second;
}

// Each accessor answers only for its own kind: number() on the string "3" gives nothing.
std::optional<std::string> JsonValue::text() const {
    return kind_ == Kind::String ? std::optional(text_) : std::nullopt;
}

std::optional<double> JsonValue::number() const {
    return kind_ == Kind::Number ? std::optional(number_) : std::nullopt;
}

std::optional<bool> JsonValue::boolean() const {
    return kind_ == Kind::Bool ? std::optional(bool_) : std::nullopt;
}

JsonValue JsonValue::Parse(const std::string& text) {
    return JsonParser(text).Document();
}

}  // namespace quillmere
