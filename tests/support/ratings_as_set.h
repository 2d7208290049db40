#pragma once
// A rater for tests that build their trees by hand or rate copies by their own rule: a tree
// keeps the ratings the test gave it, and a folder is rated by a function of its path.
#include <functional>
#include <string>
#include <utility>

#include "core/rules/rater.h"

namespace halvex::test {

class RatingsAsSet final : public Rater {
 public:
  using ByPath = std::function<Rating(const std::string& folder)>;
  explicit RatingsAsSet(ByPath by_path = [](const std::string&) { return Rating::safe; })
      : by_path_(std::move(by_path)) {}
  Rating folder(const std::string& path) const override { return by_path_(path); }
  void rate(ScanTree&) const override {}

 private:
  ByPath by_path_;
};

}  // namespace halvex::test
