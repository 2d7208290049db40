#pragma once
// What rates folders for a deletion: the Rater interface (a test gives its own), and MarksRater,
// which rates by the rules with the user's marks as they were read when the deletion started,
// so that a mark made while it runs does not change what it was asked to do.
#include <string>
#include <utility>

#include "core/rules/rule_set.h"
#include "core/tree/scan_tree.h"
#include "core/types.h"

namespace halvex {

class Rater {
 public:
  virtual ~Rater() = default;
  // The rating of the folder at `path`, its own or what it inherits (a copy's folder).
  virtual Rating folder(const std::string& path) const = 0;
  // Rates every folder of `tree` again: each folder's rating is then the most severe in it.
  virtual void rate(ScanTree& tree) const = 0;
};

// Rates by the rules and the marks given (those read when the deletion started).
class MarksRater final : public Rater {
 public:
  MarksRater(const RuleSet& rules, MarkMap marks) : rules_(&rules), marks_(std::move(marks)) {}
  Rating folder(const std::string& path) const override;
  void rate(ScanTree& tree) const override;

 private:
  const RuleSet* rules_;
  MarkMap marks_;
};

}  // namespace halvex
