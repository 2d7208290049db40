#pragma once
// The one door between the interface and the core: a call by name with its JSON
// arguments, answered exactly once. Transport-neutral: the window shell (or a test)
// delivers calls and carries answers and channel deliveries back to the page.
#include <cstdint>
#include <functional>
#include <string>

namespace halvex::commands {

struct AppState;

// The answer of one call. On success `text` is the answer's JSON; on failure it is the
// plain message the interface shows unchanged (not JSON-quoted).
struct Answer {
  bool ok = false;
  std::string text;
};

// Called exactly once per call, from the calling thread (short commands, unknown names,
// rejected arguments) or from a worker thread of the blocking pool (long commands).
using Reply = std::function<void(Answer)>;

// Receives the deliveries of a progress channel, in order, from any thread:
// `{"index":N,"message":<record>}` for each message, then `{"index":<count>,"end":true}`
// once the command's body has ended (always before the call's Reply).
// Must not block for long: the working core waits while it runs.
using ChannelSink = std::function<void(uint32_t channel_id, std::string delivery_json)>;

// Runs the command `name` with `args_json` (the JSON object of arguments; anything else
// counts as no arguments). Short commands have answered when this returns; long ones run
// on the state's blocking pool and answer later. Unknown names are answered
// "Command <name> not found". `state` must outlive every call it has started.
void invoke_handler(AppState& state, std::string name, std::string args_json, Reply reply, ChannelSink sink);

}  // namespace halvex::commands
