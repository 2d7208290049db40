#pragma once
// Small value types shared by every core module.
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvex {

enum class Rating : uint8_t { safe = 0, warning = 1, critical = 2 };

// The word of an enum's value in the enum's table of words, which lists them in the order of
// the values (0, 1, 2, ...).
template <class Enum, size_t N>
constexpr std::string_view word_of(const std::array<std::string_view, N>& words, Enum value) {
  return words[static_cast<size_t>(value)];
}

// The ratings' words: what the rule files, the commands' arguments and the answers all spell.
inline constexpr std::array<std::string_view, 3> kRatingWords = {"safe", "warning", "critical"};

inline std::string_view rating_word(Rating rating) { return word_of(kRatingWords, rating); }

inline Rating most_severe(Rating a, Rating b) { return a > b ? a : b; }

enum class RatingSourceKind : uint8_t { defaultRating = 0, userMark = 1, inheritedMark = 2, rule = 3, inheritedRule = 4 };

struct RatingSource {
  RatingSourceKind kind = RatingSourceKind::defaultRating;
  uint16_t rule = 0;  // the rule index; meaningful for rule and inheritedRule only
  bool operator==(const RatingSource&) const = default;
};

// Why a folder was not listed: its listing failed, or the scan was stopped before it got to it.
// What is inside such a folder was never shown.
enum class ScanIssue : uint8_t { permissionDenied = 0, notFound = 1, otherVolume = 2, other = 3, notListed = 4 };

// Whether a folder with this issue holds what the scan did not count: it could not be read, or
// the scan was stopped before listing it. Another volume is left out on purpose, as `du -x` does.
constexpr bool not_counted(ScanIssue issue) { return issue != ScanIssue::otherVolume; }

// Bytes of a subtree split by each folder's own rating.
struct ByRating {
  uint64_t safe = 0;
  uint64_t warning = 0;
  uint64_t critical = 0;

  uint64_t& operator[](Rating r) { return r == Rating::safe ? safe : r == Rating::warning ? warning : critical; }
  uint64_t operator[](Rating r) const { return r == Rating::safe ? safe : r == Rating::warning ? warning : critical; }
  bool operator==(const ByRating&) const = default;
};

// Which file or folder on disk a name led to when it was shown: the same path may later lead
// to another one (moved aside and another renamed into its place, or a mount made over it).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
  auto operator<=>(const FileIdentity&) const = default;
};

// The user's marks: path key to rating.
using MarkMap = std::unordered_map<std::string, Rating>;

}  // namespace halvex
