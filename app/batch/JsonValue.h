#pragma once
// A small JSON reader for the files the program writes itself (the batch's
// status sheet): objects, arrays, strings, numbers, true, false, null.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

class JsonValue {
  public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }

    // The value of a member; a null value when there is none (or this is
    // not an object).
    const JsonValue& operator[](const std::string& key) const;
    const std::vector<JsonValue>& items() const { return items_; }

    // The text of a string; nothing for other kinds.
    std::optional<std::string> text() const;
    // A number; nothing for other kinds.
    std::optional<double> number() const;
    std::optional<bool> boolean() const;

    // Parses a whole document; raises Exception naming the offset of the
    // first fault.
    static JsonValue Parse(const std::string& text);

  private:
    friend class JsonParser;
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::map<std::string, JsonValue> members_;
};

}  // namespace quillmere
