// An FTP client that looks after one controller's compact flash, and knows what its files must hold. It
// does its errands in order, each on a connection of its own, and tries each until it succeeds.
#pragma once

#include <deque>

#include "sim/peers/host.h"
#include "tests/campaign/rig.h"

namespace zmx::test::campaign {

class FileClerk final : public Actor {
 public:
  FileClerk(Rig& rig, sim::Host& host, Slot slot);

  void Upload(const std::string& name, std::string contents);
  void Reconfigure() { errands_.push_back({"SITE reconfigure", "", ""}); }
  bool IsReconfiguring() const { return !errands_.empty() && errands_.front().name.empty(); }
  bool idle() const { return errands_.empty() && !control_; }

  // Fetches every file, running the frame meanwhile, and throws unless it is as it was left.
  void CheckFiles();

  void Poll() override;

 private:
  struct Errand {
    std::string command;
    std::string name;  // Empty when no file is moved.
    std::string contents;
  };

  void Begin();
  void OnReply(const std::string& reply);
  void OpenData(const std::string& reply);
  void Finish();
  void HangUp(Time pause);

  Rig& rig_;
  sim::Host& host_;
  Slot slot_;
  sim::Files files_ = studio_files();
  std::deque<Errand> errands_;
  sim::Host::Connection control_;
  sim::Host::Connection data_;
  bool accepted_ = false;  // The server has given the errand's last reply.
  bool leaving_ = false;
  Time next_try_{};
  Time deadline_{};
};

}  // namespace zmx::test::campaign
