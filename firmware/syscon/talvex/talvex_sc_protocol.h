// The Talvex protocol that the core runs on its ports. It adds what only a system controller is asked:
// keyword commands, names, the editing of salvos, and reconfiguration.
#pragma once

#include "syscon/talvex/talvex_protocol.h"

namespace zmx {

class CTalvexScProtocol final : public CTalvexProtocol {
 public:
  void Init(IStreamPortIO* port, CProtocolManager* manager);

 private:
  enum class Answer { ERROR, ACK, NONE };  // NONE also when the command has given its own.

  struct Keyword;
  struct Arguments;
  static const Keyword KEYWORDS[];

  void ExecuteMessage(const TTalvexMessage& message) override;
  bool ProcessDeviceStatus(int device, int status) override;

  static Answer Verdict(bool done) { return done ? Answer::ACK : Answer::ERROR; }
  [[gnu::format(printf, 2, 3)]] Answer Reply(const char* format, ...);

  Answer ExecuteKeyword(std::string_view text);
  Answer ExecuteSalvoList(const TTalvexMessage& message);
  Answer ExecuteName(const TTalvexMessage& message);
  Answer Reconfigure();
  Answer ReplyDeviceStatus(u32 device, bool online);
  Answer TakeMonitor(TSrcDest (CRouterMap::*monitor)(u32) const, const Arguments& arguments);

  u32 current_salvo_ = 0;  // From 1; 0 for none.
};

}  // namespace zmx
