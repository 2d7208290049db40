#pragma once
// The sending side of one progress channel: numbers the messages in the order they are
// sent and, once every holder has let go (the command's body has ended), sends the end
// notice after the last message.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "app/commands/dispatcher.h"

namespace halvex::commands {

class ProgressChannel {
 public:
  ProgressChannel(uint32_t id, ChannelSink sink) : id_(id), sink_(std::move(sink)) {}
  ~ProgressChannel();
  ProgressChannel(const ProgressChannel&) = delete;
  ProgressChannel& operator=(const ProgressChannel&) = delete;

  // Sends one message (a JSON record). Safe from several threads at once; whatever the
  // sink reports is dropped, so a send never fails the work.
  void send(std::string_view message_json);

  uint32_t id() const { return id_; }

 private:
  void deliver(std::string delivery);

  std::mutex mutex_;  // keeps index order and sink order the same
  uint32_t id_;
  ChannelSink sink_;
  uint64_t sent_ = 0;
};

using SharedChannel = std::shared_ptr<ProgressChannel>;

}  // namespace halvex::commands
