#pragma once
// What the history tells its user outside any answer (a row it skips, keys it cannot rewrite):
// each note once a run, to the log once one is set, the notes made before it first.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace halvex {

class StoreNotes {
 public:
  void set_log(std::function<void(std::string_view)> log);
  void note(std::string message);

 private:
  std::function<void(std::string_view)> log_;
  std::vector<std::string> waiting_;  // made before log_ was set
  std::unordered_set<std::string> told_;
};

}  // namespace halvex
