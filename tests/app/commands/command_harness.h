#pragma once
// A real AppState (built-in rules, a database file, this system's protected locations)
// driven through the dispatcher with JSON in and JSON out, with fakes for the picker, the
// file manager and the installed programs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "app/commands/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/delete/protected_locations.h"
#include "core/rules/rule_file.h"
#include "core/rules/rule_set.h"
#include "core/store/history.h"
#include "core/store/marks.h"
#include "core/store/save_scan.h"
#include "core/store/store.h"
#include "support/temp_dir.h"

namespace halvex::test {

using nlohmann::json;
using commands::Answer;

struct FakePicker : commands::FolderPicker {
  std::function<std::optional<commands::PickedItem>()> answer = [] { return std::nullopt; };
  std::optional<commands::PickedItem> pick_folder() override { return answer(); }
};

struct FakeLauncher : apps::Launcher {
  mutable std::mutex mutex;
  mutable std::vector<std::string> shown;
  Result<uint32_t, platform::OsError> run_and_wait(const std::vector<std::string>&) const override { return 0u; }
  Result<Unit, platform::OsError> spawn(const std::vector<std::string>&) const override { return Unit{}; }
  bool show_items(const std::string& path) const override {
    std::lock_guard lock(mutex);
    shown.push_back(path);
    return true;
  }
  Result<Unit, std::string> open_folder(const std::string&) const override { return Unit{}; }
};

struct LogRecord {
  commands::LogLevel level;
  std::string target;
  std::string message;
};

// Every delivery of one channel, and a way to hold its sender at a chosen delivery.
class ChannelLog {
 public:
  void add(std::string delivery) {
    std::unique_lock lock(mutex_);
    deliveries_.push_back(json::parse(delivery));
    changed_.notify_all();
    changed_.wait(lock, [&] { return deliveries_.size() <= hold_after_ || released_; });
  }
  // The next delivery past the first `count` waits in the sender's thread until release().
  void hold_after(size_t count) {
    std::lock_guard lock(mutex_);
    hold_after_ = count;
  }
  void wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60), [&] { return deliveries_.size() >= count; }));
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<json> deliveries() {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  // The progress messages, after checking the numbering and that the end came last.
  std::vector<json> messages_checked() {
    auto all = deliveries();
    std::vector<json> messages;
    EXPECT_FALSE(all.empty());
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(all[i]["index"], i);
      if (i + 1 < all.size()) messages.push_back(all[i]["message"]);
    }
    if (!all.empty()) {
      EXPECT_EQ(all.back(), (json{{"index", all.size() - 1}, {"end", true}}));
    }
    return messages;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json> deliveries_;
  size_t hold_after_ = SIZE_MAX;
  bool released_ = false;
};

class CommandHarness {
 public:
  CommandHarness() : CommandHarness(nullptr) {}
  // `before_open` is handed the database file's path before the store opens it: a test lays
  // an earlier version's file there, or holds its lock while the store opens.
  explicit CommandHarness(const std::function<void(const std::string& db_path)>& before_open)
      : state_(make_setup(before_open)) {}
  // A test that stopped early (a failed assertion) leaves no call held in its channel: the
  // state's pool could not end.
  ~CommandHarness() {
    std::lock_guard lock(channels_mutex_);
    for (auto& [id, channel] : channels_) channel.release();
  }
  CommandHarness(const CommandHarness&) = delete;
  CommandHarness& operator=(const CommandHarness&) = delete;

  commands::AppState& state() { return state_; }
  FakePicker& picker() { return *picker_; }
  const FakeLauncher& launcher() const { return launcher_; }
  apps::MemoryCatalog& installed_apps() { return installed_apps_; }
  const TempDir& dir() const { return dir_; }
  ChannelLog& channel(uint32_t id) {
    std::lock_guard lock(channels_mutex_);
    return channels_[id];
  }
  std::vector<LogRecord> log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  // Starts a call; the future gives its answer.
  std::future<Answer> start(const std::string& name, const json& args) { return start_text(name, args.dump()); }
  // The same with the arguments' JSON text as given (which may repeat a key).
  std::future<Answer> start_text(const std::string& name, std::string args_json) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    commands::invoke_handler(
        state_, name, std::move(args_json), [promise](Answer a) { promise->set_value(std::move(a)); },
        [this](uint32_t id, std::string delivery) { channel(id).add(std::move(delivery)); });
    return future;
  }
  // Starts delete_safe of `ids`, reporting on `channel_id`, and returns once it waits at its
  // first progress message (after 200 files); channel(channel_id).release() lets it go on.
  std::future<Answer> start_safe_delete_held(const std::vector<uint32_t>& ids, uint32_t channel_id) {
    channel(channel_id).hold_after(0);
    auto answer = start("delete_safe", {{"ids", ids}, {"onProgress", "__CHANNEL__:" + std::to_string(channel_id)}});
    channel(channel_id).wait_for(1);
    return answer;
  }
  // Starts find_dupes in `root`, held at its first progress message on `channel_id` as above.
  std::future<Answer> start_dupes_search_held(const std::string& root, uint32_t channel_id) {
    channel(channel_id).hold_after(0);
    auto answer =
        start("find_dupes", {{"root", root}, {"minBytes", 0}, {"onProgress", "__CHANNEL__:" + std::to_string(channel_id)}});
    channel(channel_id).wait_for(1);
    return answer;
  }
  Answer call(const std::string& name, const json& args = json::object()) { return wait(name, start(name, args)); }
  Answer call_text(const std::string& name, std::string args_json) {
    return wait(name, start_text(name, std::move(args_json)));
  }
  // The parsed JSON of a call that must succeed.
  json ok(const std::string& name, const json& args = json::object()) {
    Answer a = call(name, args);
    EXPECT_TRUE(a.ok) << name << ": " << a.text;
    return a.ok ? json::parse(a.text) : json();
  }
  // The message of a call that must fail.
  std::string failure(const std::string& name, const json& args = json::object()) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << name << " answered " << a.text;
    return a.text;
  }

 private:
  static Answer wait(const std::string& name, std::future<Answer> future) {
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
    return future.get();
  }

  commands::AppSetup make_setup(const std::function<void(const std::string& db_path)>& before_open) {
    auto rules = load_rules(builtin_rules_json(), capture_environment());
    EXPECT_TRUE(rules.ok());
    if (before_open) before_open(dir_ / "halvex.db");
    auto store = open_database(dir_ / "halvex.db");
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error().text());
    auto picker = std::make_unique<FakePicker>();
    picker_ = picker.get();
    commands::AppServices services{
        .log = commands::Logger([this](commands::LogLevel level, std::string_view target, std::string_view message) {
          std::lock_guard lock(log_mutex_);
          log_.push_back({level, std::string(target), std::string(message)});
        }),
        .picker = std::move(picker),
        .installed_apps = &installed_apps_,
        .launcher = &launcher_,
    };
    return commands::AppSetup{
        .rules = std::move(rules.value()),
        .store = std::move(store.value()),
        .history_file = dir_ / "halvex.db",
        .material = commands::Material::none,
        .platform = commands::Platform::linux,
        .services = std::move(services),
    };
  }

  // Declared before the state: they outlive every call it runs.
  TempDir dir_;
  std::mutex log_mutex_;
  std::vector<LogRecord> log_;
  std::mutex channels_mutex_;
  std::map<uint32_t, ChannelLog> channels_;
  FakePicker* picker_ = nullptr;
  FakeLauncher launcher_;
  apps::MemoryCatalog installed_apps_;
  commands::AppState state_;
};

// Scans `root`, its progress on channel `channel`; the answer must be a success.
inline json scan_answer(CommandHarness& h, const std::string& root, uint32_t channel = 1) {
  return h.ok("start_scan", {{"root", root}, {"onProgress", "__CHANNEL__:" + std::to_string(channel)}});
}
// The same, answering the summary alone, as get_summary gives it.
inline json scan(CommandHarness& h, const std::string& root, uint32_t channel = 1) {
  json answer = scan_answer(h, root, channel);
  answer.erase("historyError");
  return answer;
}

// The id of the child of `parent` named `name` (from get_children).
inline uint32_t child_id(CommandHarness& h, uint32_t parent, const std::string& name) {
  json page = h.ok("get_children", {{"id", parent}, {"sort", "name"}, {"dir", "asc"}, {"offset", 0}, {"limit", 5000}});
  for (const auto& item : page["items"])
    if (item["name"] == name) return item["id"];
  ADD_FAILURE() << "no child " << name;
  return UINT32_MAX;
}

}  // namespace halvex::test
