/*
 * Turns glob patterns into anchored RE2 expressions and matches many of them at once. GlobParser
 * decodes the pattern into code points and builds a Token list, with brace groups nested as lists
 * of alternatives. append_tokens then writes each token as regex text, escaping every character
 * that is not a letter or digit as \x{...}. GlobSet adds each expression to one RE2::Set and
 * compiles it in build, after which matches reports every pattern that matches the whole key.
 * Every add must come before build, and matches reports nothing until a build has compiled at
 * least one pattern.
 */
#include "core/rules/glob_set.h"

#include <algorithm>
#include <optional>
#include <fmt/format.h>
#include <re2/re2.h>
#include <re2/set.h>

namespace halvex {

namespace {

// alternates nest whole token lists, so an alternative may hold stars, classes or further groups.
struct Token {
  enum class Kind { literal, any, zeroOrMore, recursivePrefix, recursiveSuffix, recursiveZeroOrMore, charClass,
                    alternates };
  Kind kind = Kind::literal;
  char32_t ch = 0;                                   // literal
  bool negated = false;                              // charClass
  std::vector<std::pair<char32_t, char32_t>> ranges; // charClass
  std::vector<std::vector<Token>> alternatives;      // alternates
};
using Tokens = std::vector<Token>;

// Code points of valid UTF-8 (path keys are always valid: they are lossy text).
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the sequence length; the inner loop also stops at the end of the
    // string.
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

std::string encode_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

class GlobParser {
 public:
  explicit GlobParser(std::string_view pattern) : chars_(decode_utf8(pattern)) {}

  // The tokens of the whole pattern, or the reason it is not a glob.
  Result<Tokens, std::string> parse() {
    // '{' opens a group whose first alternative is empty. ',' starts the next alternative only
    // inside a group, so outside one it is a plain character.
    while (pos_ < chars_.size()) {
      char32_t c = chars_[pos_++];
      std::optional<std::string> problem;
      switch (c) {
        case '?': current().push_back(Token{Token::Kind::any}); break;
        case '*': parse_star(); break;
        case '[': problem = parse_class(); break;
        case '{': groups_.push_back({Tokens{}}); break;
        case '}': problem = close_group(); break;
        case ',':
          if (groups_.empty()) push_literal(c);
          else groups_.back().emplace_back();
          break;
        default: push_literal(c);
      }
      if (problem) return err(std::move(*problem));
    }
    // Braces still open at the end are an error, not literal characters.
    if (!groups_.empty()) return err(std::string("unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"));
    return std::move(root_);
  }

 private:
  // Tokens go to the last alternative of the innermost open group, or to the top level when no
  // group is open.
  Tokens& current() { return groups_.empty() ? root_ : groups_.back().back(); }
  void push_literal(char32_t c) { current().push_back(Token{Token::Kind::literal, c}); }
  std::optional<char32_t> peek() const { return pos_ < chars_.size() ? std::optional(chars_[pos_]) : std::nullopt; }
  std::optional<char32_t> prev(size_t back) const {
    return pos_ >= back + 1 ? std::optional(chars_[pos_ - back - 1]) : std::nullopt;
  }
  void push_two_stars() {
    current().push_back(Token{Token::Kind::zeroOrMore});
    current().push_back(Token{Token::Kind::zeroOrMore});
  }

  // "**" spans folders only as a whole component; elsewhere it is two plain stars.
  void parse_star() {
    // pos_ already points at the second '*', so prev(1) is the character before the first one.
    const std::optional<char32_t> before = prev(1);  // the character before this '*'
    if (peek() != U'*') {
      current().push_back(Token{Token::Kind::zeroOrMore});
      return;
    }
    ++pos_;
    const bool in_group = !groups_.empty();
    if (current().empty()) {  // at the start of the pattern or of an alternative
      if (peek() && *peek() != U'/') {
        push_two_stars();
      } else {
        current().push_back(Token{Token::Kind::recursivePrefix});
        if (peek()) ++pos_;  // the '/'
      }
      return;
    }
    if (before != U'/') {
      push_two_stars();
      return;
    }
    bool suffix;
    // A "**" that ends the pattern or an alternative is a suffix; followed by '/', it joins two
    // components.
    if (!peek() || (in_group && (*peek() == U',' || *peek() == U'}'))) {
      suffix = true;
    } else if (*peek() == U'/') {
      ++pos_;
      suffix = false;
    } else {
      push_two_stars();
      return;
    }
    Token last = std::move(current().back());  // the '/' before "**" (or what consumed it)
    current().pop_back();
    if (last.kind == Token::Kind::recursivePrefix || last.kind == Token::Kind::recursiveSuffix)
      current().push_back(std::move(last));
    else
      current().push_back(Token{suffix ? Token::Kind::recursiveSuffix : Token::Kind::recursiveZeroOrMore});
  }

  // A ']' or '-' right after '[' or "[!" is a plain member. A '-' between two characters makes a
  // range, which fails when its low end is above its high end.
  std::optional<std::string> parse_class() {
    Token t{Token::Kind::charClass};
    if (peek() == U'!') {
      t.negated = true;
      ++pos_;
    }
    bool first = true, in_range = false;
    for (;;) {
      if (pos_ >= chars_.size()) return std::string("unclosed character class; missing ']'");
      char32_t c = chars_[pos_++];
      if (c == U']' && !first) break;
      if (c == U'-' && !first && !in_range) {
        in_range = true;
      } else if (in_range) {
        auto& r = t.ranges.back();
        r.second = c;
        if (r.second < r.first)
          return fmt::format("invalid range; '{}' > '{}'", encode_utf8(r.first), encode_utf8(r.second));
        in_range = false;
      } else {
        t.ranges.emplace_back(c, c);
      }
      first = false;
    }
    if (in_range) t.ranges.emplace_back(U'-', U'-');  // a trailing '-' is itself
    current().push_back(std::move(t));
    return std::nullopt;
  }

  std::optional<std::string> close_group() {
    if (groups_.empty()) return std::string("unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)");
    Token t{Token::Kind::alternates};
    t.alternatives = std::move(groups_.back());
    groups_.pop_back();
    current().push_back(std::move(t));
    return std::nullopt;
  }

  std::u32string chars_;
  size_t pos_ = 0;
  Tokens root_;
  std::vector<std::vector<Tokens>> groups_;  // open brace groups, each a list of alternatives
};

// Letters and digits go in as they are; anything else becomes \x{HEX}, so '.' turns into \x{2E}
// and no glob character can act as regex syntax.
void append_char(std::string& re, char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    re += static_cast<char>(c);
  else
    re += fmt::format("\\x{{{:X}}}", static_cast<uint32_t>(c));
}

// A class never matches "/": negated ones exclude it, and it is cut out of positive ranges.
void append_class(std::string& re, const Token& t) {
  std::string body;
  auto add_range = [&](char32_t a, char32_t b) {
    append_char(body, a);
    if (b != a) {
      body += '-';
      append_char(body, b);
    }
  };
  // A positive range spanning '/' is split around it: "+-0" becomes \x{2B}-\x{2E} and 0.
  for (auto [a, b] : t.ranges) {
    if (t.negated || b < U'/' || a > U'/') {
      add_range(a, b);
      continue;
    }
    if (a < U'/') add_range(a, U'/' - 1);
    if (b > U'/') add_range(U'/' + 1, b);
  }
  if (t.negated) {
    re += "[^" + body + "\\x{2F}]";
  } else if (body.empty()) {
    re += "[^\\x00-\\x{10FFFF}]";  // nothing but "/" was listed: matches no character
  } else {
    re += "[" + body + "]";
  }
}

void append_tokens(std::string& re, const Tokens& tokens) {
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::Kind::literal: append_char(re, t.ch); break;
      // The single-component tokens use [^/], so '?' and '*' never cross a folder boundary.
      case Token::Kind::any: re += "[^/]"; break;
      case Token::Kind::zeroOrMore: re += "[^/]*"; break;
      case Token::Kind::recursivePrefix: re += "(?:/?|.*/)"; break;
      case Token::Kind::recursiveSuffix: re += "/.*"; break;
      case Token::Kind::recursiveZeroOrMore: re += "(?:/|/.*/)"; break;
      case Token::Kind::charClass: append_class(re, t); break;
      case Token::Kind::alternates: {
        std::vector<std::string> parts;
        for (const Tokens& alt : t.alternatives) {
          std::string part;
          append_tokens(part, alt);
          if (!part.empty()) parts.push_back(std::move(part));  // a{,b} matches ab only
        }
        // When every alternative is empty nothing is written, so "a{,}b" matches only "ab".
        if (!parts.empty()) re += fmt::format("(?:{})", fmt::join(parts, "|"));
        break;
      }
    }
  }
}

// Captures are off because only which patterns match is needed. dot_nl lets the .* of recursive
// tokens span newlines in names. Errors come back as text instead of being logged.
RE2::Options regex_options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingUTF8);
  o.set_case_sensitive(true);
  o.set_dot_nl(true);
  o.set_never_capture(true);
  o.set_log_errors(false);
  return o;
}

std::string glob_error(std::string_view pattern, std::string_view what) {
  return fmt::format("error parsing glob '{}': {}", pattern, what);
}

}  // namespace

// For example, "*.txt" gives ^[^/]*\x{2E}txt$.
Result<std::string, std::string> glob_to_regex(std::string_view pattern) {
  auto tokens = GlobParser(pattern).parse();
  if (!tokens) return err(glob_error(pattern, tokens.error()));
  std::string re = "^";
  if (tokens->size() == 1 && (*tokens)[0].kind == Token::Kind::recursivePrefix)
    re += ".*";  // "**" alone matches everything
  else
    append_tokens(re, *tokens);
  return re + "$";
}

struct GlobSet::Impl {
  // ANCHOR_BOTH repeats the ^ and $ each expression already carries; built records whether Compile
  // ran.
  RE2::Set set{regex_options(), RE2::ANCHOR_BOTH};
  bool built = false;
};

GlobSet::GlobSet() : impl_(std::make_unique<Impl>()) {}
// A defaulted move leaves impl_ null in the moved-from set, a case that matches checks for.
GlobSet::GlobSet(GlobSet&&) noexcept = default;
GlobSet& GlobSet::operator=(GlobSet&&) noexcept = default;
GlobSet::~GlobSet() = default;

Result<size_t, std::string> GlobSet::add(std::string_view pattern) {
  auto re = glob_to_regex(pattern);
  if (!re) return err(re.error());
  std::string problem;
  // A failed add leaves count_ as it was, so the numbers returned stay in step with the indices
  // the RE2 set reports.
  if (impl_->set.Add(*re, &problem) < 0) return err(glob_error(pattern, problem));
  return count_++;
}

Result<Unit, std::string> GlobSet::build() {
  // With no patterns, built stays false and matches reports no numbers.
  if (count_ == 0) return Unit{};  // nothing to compile; an empty set matches nothing
  // Compile fails when the set outgrows RE2's memory budget.
  if (!impl_->set.Compile()) return err(std::string("the glob set exceeds the regular expression memory budget"));
  impl_->built = true;
  return Unit{};
}

void GlobSet::matches(std::string_view key, std::vector<int>& out) const {
  out.clear();
  if (!impl_ || !impl_->built) return;
  impl_->set.Match(re2::StringPiece(key.data(), key.size()), &out);
  // The sort gives callers ascending numbers whatever order the set reports them in.
  std::sort(out.begin(), out.end());
}

}  // namespace halvex
