/*
 * Reads the rules document with nlohmann's SAX parser, using a strict handler that builds a
 * RuleFile as the events arrive. A tracking iterator counts the bytes the lexer has consumed, and
 * the handler turns that count into "line L column C" for its own errors. The handler keeps a
 * stack of frames for open objects and arrays. expected_slot reads the top frame to decide what
 * the next value must be, scalar and open check and store that value, and value_done advances the
 * frame. The file and each rule may be an object with named keys or an array in field order.
 */
#include "core/rules/rule_file.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace halvex {

bool Rule::applies_on(RuleOs system) const {
  return !os || std::find(os->begin(), os->end(), system) != os->end();
}

namespace {

// Every word list in the order the messages name them.
constexpr std::array<std::string_view, 2> kFileKeys = {"version", "rules"};
// Positions in kRuleKeys must match RuleField and the kSlots table in expected_slot, and kFileKeys
// must match FileField. The seen bits and the "missing field" messages both index these arrays.
constexpr std::array<std::string_view, 7> kRuleKeys = {"id",     "os",     "match",           "rating",
                                                       "scope",  "reason", "requires_sibling"};
// The index a word is found at is cast straight to RuleScope, RuleOs or MatchKind, so the order of
// each list must follow its enum's values.
constexpr std::array<std::string_view, 2> kScopeWords = {"subtree", "self"};
constexpr std::array<std::string_view, 3> kOsWords = {"macos", "windows", "linux"};
constexpr std::array<std::string_view, 3> kMatchWords = {"path", "name", "glob"};

enum RuleField { fId, fOs, fMatch, fRating, fScope, fReason, fRequiresSibling };
enum FileField { fVersion, fRules };

template <size_t N>
int find_word(const std::array<std::string_view, N>& words, std::string_view w) {
  // A linear search that returns -1 for an unknown word; callers turn -1 into an "unknown variant"
  // or "unknown field" error.
  for (size_t i = 0; i < N; ++i)
    if (words[i] == w) return static_cast<int>(i);
  return -1;
}

template <size_t N>
std::string one_of(const std::array<std::string_view, N>& words) {
  std::string out;
  // For example, {"path", "name", "glob"} becomes "`path`, `name`, `glob`".
  for (size_t i = 0; i < N; ++i) out += fmt::format("{}`{}`", i ? ", " : "", words[i]);
  return out;
}

// Only quotes and backslashes are escaped, so the value a"b shows in a message as "a\"b".
std::string quote_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// A char iterator that records how far the JSON lexer has read, so that errors raised by
// the handler (which nlohmann's SAX interface reports without a position) can carry one.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIterator() = default;
  TrackingIterator(const char* p, const char* begin, size_t* consumed) : p_(p), begin_(begin), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  // Each advance stores the offset from the start in the shared counter, so after n bytes have
  // been read the counter holds n.
  TrackingIterator& operator++() {
    ++p_;
    *consumed_ = static_cast<size_t>(p_ - begin_);
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++*this;
    return old;
  }
  // Equality compares only the position, which is all the parser needs to detect the end iterator.
  bool operator==(const TrackingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_ = nullptr;
  const char* begin_ = nullptr;
  size_t* consumed_ = nullptr;
};

// What the handler expects as the next value.
enum class Slot { file, version, rules, rule, id, os, osEntry, match, rating, scope, reason, requiresSibling,
                  wordUnit, matchText };

// An open object or array and where in it the reader is.
struct Frame {
  enum class Kind { fileObject, fileArray, rulesArray, ruleObject, ruleArray, osArray, wordObject, matchObject };
  Kind kind;
  int field = -1;     // objects: the field whose value comes next (-1: a key comes next)
  uint32_t seen = 0;  // objects: bit per field given; arrays: elements so far
  Slot word = Slot::rating;  // wordObject: which word it spells
};

// Every callback returns false to stop parsing. Because fail and parse_error write `error` only
// while it is empty, the first message is the one kept.
class StrictHandler : public nlohmann::json_sax<nlohmann::json> {
 public:
  // `consumed` refers to the counter that the iterators update, so the counter must outlive the
  // handler.
  StrictHandler(std::string_view text, const size_t& consumed) : text_(text), consumed_(consumed) {}

  std::string error;  // set when the document is refused
  RuleFile file;

  bool null() override { return scalar(Value{"null", Value::Kind::null}); }
  bool boolean(bool v) override { return scalar(Value{fmt::format("boolean `{}`", v), Value::Kind::other}); }
  bool number_integer(number_integer_t v) override {
    Value val{fmt::format("integer `{}`", v), Value::Kind::integer};
    // A value outside 0..UINT32_MAX keeps u32 at 0 with in_u32 false. This lets the version slot
    // report -1 as an "invalid value" rather than an "invalid type".
    val.in_u32 = v >= 0 && v <= static_cast<number_integer_t>(UINT32_MAX);
    val.u32 = val.in_u32 ? static_cast<uint32_t>(v) : 0;
    return scalar(std::move(val));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Value val{fmt::format("integer `{}`", v), Value::Kind::integer};
    val.in_u32 = v <= UINT32_MAX;
    val.u32 = val.in_u32 ? static_cast<uint32_t>(v) : 0;
    return scalar(std::move(val));
  }
  bool number_float(number_float_t, const string_t& raw) override {
    return scalar(Value{fmt::format("floating point `{}`", raw), Value::Kind::floating});
  }
  bool string(string_t& s) override {
    Value val{"string " + quote_text(s), Value::Kind::string};
    val.text = std::move(s);
    return scalar(std::move(val));
  }
  bool binary(binary_t&) override { return fail("invalid type: byte array", at()); }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool key(string_t& k) override;
  bool end_object() override;
  bool end_array() override;

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error.empty()) {
      // Keep the lexer's own words, without its prefix and position (ours follows).
      std::string_view what = ex.what();
      // Cuts the text after the ": " that follows "column N", or otherwise after "] ", and appends
      // this reader's own position instead.
      if (auto col = what.find("column "); col != std::string_view::npos) {
        if (auto colon = what.find(": ", col); colon != std::string_view::npos) what.remove_prefix(colon + 2);
      } else if (auto bracket = what.find("] "); bracket != std::string_view::npos) {
        what.remove_prefix(bracket + 2);
      }
      error = fmt::format("{} at {}", what, line_column(position));
    }
    return false;
  }

  // After the document: only whitespace may follow.
  bool check_trailing() {
    // Starts where the lexer stopped. Only space, tab, newline and carriage return may follow, and
    // pos + 1 makes the column point at the first byte that is not one of these.
    size_t pos = consumed_;
    while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t' || text_[pos] == '\n' || text_[pos] == '\r'))
      ++pos;
    if (pos == text_.size()) return true;
    return fail("trailing characters", line_column(pos + 1));
  }

 private:
  struct Value {
    enum class Kind { null, integer, floating, string, other };
    Value(std::string w, Kind k) : what(std::move(w)), kind(k) {}
    std::string what;  // how a message names it
    Kind kind;
    std::string text;
    bool in_u32 = false;
    uint32_t u32 = 0;
  };

  bool fail(const std::string& message, const std::string& where) {
    if (error.empty()) error = fmt::format("{} at {}", message, where);
    return false;
  }
  bool invalid_type(std::string_view what, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", what, expected), at());
  }

  // "line L column C" of the byte offset `pos` (the count of bytes read).
  std::string line_column(size_t pos) const {
    pos = std::min(pos, text_.size());
    size_t line = 1, line_start = 0;
    for (size_t i = 0; i < pos; ++i)
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    return fmt::format("line {} column {}", line, pos - line_start);
  }
  // The position just after the token last read. The lexer reads one byte past a number,
  // so that byte is not counted.
  std::string at() const {
    size_t pos = consumed_;
    // For `12,` read through the comma, pos drops from 3 to 2, so the column becomes that of the
    // `2`.
    if (last_was_number_ && pos > 0 && pos <= text_.size() && !is_number_char(text_[pos - 1])) --pos;
    return line_column(pos);
  }
  static bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  Slot expected_slot() const;
  bool scalar(Value v);
  bool open(bool object);
  bool word(Slot slot, const std::string& w);
  void value_done();
  bool too_long();
  // The rule being filled is the last one, because open appends a Rule when a rule object or array
  // starts.
  Rule& current_rule() { return file.rules.back(); }

  std::string_view text_;
  const size_t& consumed_;
  std::vector<Frame> stack_;
  bool last_was_number_ = false;
};

Slot StrictHandler::expected_slot() const {
  // An empty stack means the top-level value is due next.
  if (stack_.empty()) return Slot::file;
  const Frame& f = stack_.back();
  switch (f.kind) {
    case Frame::Kind::fileObject:
      return f.field == fVersion ? Slot::version : Slot::rules;
    case Frame::Kind::fileArray:
      // In array form the first element is the version and any later one is the rules; too_long
      // refuses a third element.
      return f.seen == 0 ? Slot::version : Slot::rules;
    case Frame::Kind::rulesArray:
      return Slot::rule;
    case Frame::Kind::ruleObject:
    case Frame::Kind::ruleArray: {
      // An array-form rule is positional: the count of elements so far picks the field, so the
      // fourth element is the rating. too_long refuses a value once seen reaches 7, before this
      // index is taken.
      int field = f.kind == Frame::Kind::ruleObject ? f.field : static_cast<int>(f.seen);
      static constexpr Slot kSlots[] = {Slot::id,    Slot::os,     Slot::match,          Slot::rating,
                                        Slot::scope, Slot::reason, Slot::requiresSibling};
      return kSlots[field];
    }
    case Frame::Kind::osArray:
      return Slot::osEntry;
    case Frame::Kind::wordObject:
      return Slot::wordUnit;
    case Frame::Kind::matchObject:
      return Slot::matchText;
  }
  return Slot::file;
}

// Counts a finished value in the frame that holds it.
void StrictHandler::value_done() {
  // A finished top-level value has no frame to be counted in.
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  switch (f.kind) {
    case Frame::Kind::fileObject:
    case Frame::Kind::ruleObject:
      // Resets to -1 so the next callback must be a key.
      f.field = -1;
      break;
    case Frame::Kind::wordObject:
    case Frame::Kind::matchObject:
      break;  // `field` stays set: a second key is refused
    default:
      // Arrays count their elements, and expected_slot and the length checks read this count.
      ++f.seen;
  }
}

// A value beyond the last element of an array form.
bool StrictHandler::too_long() {
  // This runs before any value or nested container is taken, so an eighth rule element is refused
  // as "invalid length 8".
  if (stack_.empty()) return false;
  const Frame& f = stack_.back();
  if (f.kind == Frame::Kind::fileArray && f.seen >= 2)
    return !fail(fmt::format("invalid length {}, expected struct RuleFile with 2 elements", f.seen + 1), at());
  if (f.kind == Frame::Kind::ruleArray && f.seen >= 7)
    return !fail(fmt::format("invalid length {}, expected struct Rule with 7 elements", f.seen + 1), at());
  return false;
}

bool StrictHandler::word(Slot slot, const std::string& w) {
  auto unknown = [&](auto& words) {
    return fail(fmt::format("unknown variant `{}`, expected one of {}", w, one_of(words)), at());
  };
  Rule& r = current_rule();
  switch (slot) {
    case Slot::rating: {
      // The word's position is cast directly to Rating.
      int i = find_word(kRatingWords, w);
      if (i < 0) return unknown(kRatingWords);
      r.rating = static_cast<Rating>(i);
      return true;
    }
    case Slot::scope: {
      int i = find_word(kScopeWords, w);
      if (i < 0) return unknown(kScopeWords);
      r.scope = static_cast<RuleScope>(i);
      return true;
    }
    // Only osEntry reaches this case, either from a bare string or from a single-key object. open
    // created the os list when its array started, so push_back has a list to add to.
    default: {  // Slot::osEntry
      int i = find_word(kOsWords, w);
      if (i < 0) return unknown(kOsWords);
      r.os->push_back(static_cast<RuleOs>(i));
      return true;
    }
  }
}

bool StrictHandler::scalar(Value v) {
  // Tells at() whether to discount the byte read past a number; every other callback clears this
  // flag.
  last_was_number_ = v.kind == Value::Kind::integer || v.kind == Value::Kind::floating;
  if (too_long()) return false;
  Slot slot = expected_slot();
  const bool is_string = v.kind == Value::Kind::string;
  switch (slot) {
    case Slot::file:
      return invalid_type(v.what, "struct RuleFile");
    case Slot::rule:
      return invalid_type(v.what, "struct Rule");
    case Slot::rules:
    case Slot::os:
      // A null os stores nothing, so the rule keeps no list, which means every system.
      if (slot == Slot::os && v.kind == Value::Kind::null) break;  // none
      return invalid_type(v.what, "a sequence");
    case Slot::version:
      // A wrong kind and a wrong range give different messages: 1.0 is an "invalid type" and
      // 4294967296 is an "invalid value".
      if (v.kind != Value::Kind::integer) return invalid_type(v.what, "u32");
      if (!v.in_u32) return fail(fmt::format("invalid value: {}, expected u32", v.what), at());
      file.version = v.u32;
      break;
    case Slot::id:
    case Slot::reason:
    case Slot::requiresSibling:
    case Slot::matchText:
      // Only requires_sibling may be null, which clears it; id, reason and the match text must be
      // strings.
      if (slot == Slot::requiresSibling && v.kind == Value::Kind::null) {
        current_rule().requires_sibling.reset();
        break;
      }
      if (!is_string) return invalid_type(v.what, "a string");
      if (slot == Slot::id) current_rule().id = std::move(v.text);
      else if (slot == Slot::reason) current_rule().reason = std::move(v.text);
      else if (slot == Slot::requiresSibling) current_rule().requires_sibling = std::move(v.text);
      else current_rule().match.text = std::move(v.text);
      break;
    case Slot::osEntry:
    case Slot::rating:
    case Slot::scope:
      if (!is_string) return invalid_type(v.what, "variant identifier");
      if (!word(slot, v.text)) return false;
      break;
    case Slot::wordUnit:
      // Inside a word object such as {"critical": null}, the value after the key must be null.
      if (v.kind != Value::Kind::null) return invalid_type(v.what, "unit");
      break;
    case Slot::match:
      if (!is_string) return invalid_type(v.what, "enum RuleMatch");
      // The match must be an object such as {"name": "..."}. A bare known word is still refused,
      // as a unit variant where a newtype variant is due.
      if (find_word(kMatchWords, v.text) < 0)
        return fail(fmt::format("unknown variant `{}`, expected one of {}", v.text, one_of(kMatchWords)), at());
      return invalid_type("unit variant", "newtype variant");
  }
  // The value has been stored, so it is now counted in its frame.
  value_done();
  return true;
}

bool StrictHandler::open(bool object) {
  last_was_number_ = false;
  // A container placed into an array form that is already full is refused the same way a scalar
  // would be.
  if (too_long()) return false;
  const std::string_view what = object ? "map" : "sequence";
  Slot slot = expected_slot();
  Frame::Kind kind;
  switch (slot) {
    case Slot::file:
      kind = object ? Frame::Kind::fileObject : Frame::Kind::fileArray;
      break;
    case Slot::rules:
      if (object) return invalid_type(what, "a sequence");
      kind = Frame::Kind::rulesArray;
      break;
    case Slot::rule:
      kind = object ? Frame::Kind::ruleObject : Frame::Kind::ruleArray;
      // The Rule is appended before its fields arrive, and later callbacks fill it through
      // current_rule. Fields that are never given keep Rule's defaults.
      file.rules.emplace_back();
      break;
    case Slot::os:
      if (object) return invalid_type(what, "a sequence");
      kind = Frame::Kind::osArray;
      // The os array starts an empty list, so `[]` leaves a rule that applies to no system.
      current_rule().os.emplace();
      break;
    case Slot::osEntry:
    case Slot::rating:
    case Slot::scope:
      if (!object) return invalid_type(what, "variant identifier");
      // The frame records which word it spells so that key can decode its single key with word().
      // It is pushed here because Frame{kind} would leave `word` at its default.
      stack_.push_back(Frame{Frame::Kind::wordObject, -1, 0, slot});
      return true;
    case Slot::match:
      if (!object) return invalid_type(what, "enum RuleMatch");
      kind = Frame::Kind::matchObject;
      break;
    case Slot::version:
      return invalid_type(what, "u32");
    case Slot::wordUnit:
      return invalid_type(what, "unit");
    default:  // id, reason, requires_sibling, the match's text
      return invalid_type(what, "a string");
  }
  stack_.push_back(Frame{kind});
  return true;
}

bool StrictHandler::key(string_t& k) {
  last_was_number_ = false;
  // Keys only come inside objects, so the stack is not empty here.
  Frame& f = stack_.back();
  switch (f.kind) {
    case Frame::Kind::fileObject:
    case Frame::Kind::ruleObject: {
      const bool rule = f.kind == Frame::Kind::ruleObject;
      int i = rule ? find_word(kRuleKeys, k) : find_word(kFileKeys, k);
      if (i < 0)
        return fail(fmt::format("unknown field `{}`, expected one of {}", k, rule ? one_of(kRuleKeys) : one_of(kFileKeys)),
                    at());
      // seen holds one bit per field index, which finds a repeated key; the seven rule fields fit
      // in the low bits.
      if (f.seen & (1u << i)) return fail(fmt::format("duplicate field `{}`", k), at());
      f.seen |= 1u << i;
      f.field = i;
      return true;
    }
    case Frame::Kind::wordObject: {
      // A field that is already set means this word object has a second key.
      if (f.field >= 0) return fail("invalid value: map, expected map with a single key", at());
      f.field = 0;
      return word(f.word, k);
    }
    case Frame::Kind::matchObject: {
      if (f.field >= 0) return fail("invalid value: map, expected map with a single key", at());
      int i = find_word(kMatchWords, k);
      if (i < 0) return fail(fmt::format("unknown variant `{}`, expected one of {}", k, one_of(kMatchWords)), at());
      f.field = i;
      // The key names the match kind, and its value then arrives as Slot::matchText.
      current_rule().match.kind = static_cast<MatchKind>(i);
      return true;
    }
    default:
      return fail("unexpected key", at());  // arrays hold no keys; the parser never gets here
  }
}

bool StrictHandler::end_object() {
  last_was_number_ = false;
  // The frame is copied before the pop so its bits can still be checked. value_done then counts
  // the finished object in its parent frame.
  Frame f = stack_.back();
  stack_.pop_back();
  auto missing = [&](auto& keys, std::initializer_list<int> required) {
    for (int i : required)
      if (!(f.seen & (1u << i))) return fail(fmt::format("missing field `{}`", keys[i]), at());
    return true;
  };
  switch (f.kind) {
    case Frame::Kind::fileObject:
      if (!missing(kFileKeys, {fVersion, fRules})) return false;
      break;
    case Frame::Kind::ruleObject:
      // os and requires_sibling may be left out.
      if (!missing(kRuleKeys, {fId, fMatch, fRating, fScope, fReason})) return false;
      break;
    default:  // wordObject, matchObject
      // An empty {} where a word or a match is due is refused.
      if (f.field < 0) return fail("invalid value: map, expected map with a single key", at());
  }
  value_done();
  return true;
}

bool StrictHandler::end_array() {
  last_was_number_ = false;
  Frame f = stack_.back();
  stack_.pop_back();
  if (f.kind == Frame::Kind::fileArray && f.seen < 2)
    return fail(fmt::format("invalid length {}, expected struct RuleFile with 2 elements", f.seen), at());
  // The array form accepts six elements, which leaves requires_sibling unset, or seven.
  if (f.kind == Frame::Kind::ruleArray && f.seen < 6)
    return fail(fmt::format("invalid length {}, expected struct Rule with 7 elements", f.seen), at());
  value_done();
  return true;
}

}  // namespace

Result<RuleFile, std::string> read_rule_file(std::string_view json) {
  // Both iterators and the handler share this counter through a pointer and a reference.
  size_t consumed = 0;
  StrictHandler handler(json, consumed);
  TrackingIterator first(json.data(), json.data(), &consumed);
  TrackingIterator last(json.data() + json.size(), json.data(), &consumed);
  // With strict set to false, nlohmann does not demand that the whole input be consumed;
  // check_trailing then enforces that with a positioned message.
  const bool ok = nlohmann::json::sax_parse(first, last, &handler, nlohmann::json::input_format_t::json,
                                            /*strict=*/false) &&
                  handler.check_trailing();
  // A failure that recorded no message gets a generic one.
  if (!ok) return err(handler.error.empty() ? std::string("unreadable document") : handler.error);
  return std::move(handler.file);
}

}  // namespace halvex
