/*
 * Runs queued errands one at a time against the simulated FTP server. Poll drives everything: it
 * connects for the front errand, feeds reply lines to OnReply, and ends the errand through Finish
 * and HangUp. An errand leaves the queue only in Finish, so one cut short earlier stays in front
 * and starts afresh after the pause.
 */
#include "tests/campaign/file_clerk.h"

#include "tests/support/ftp_client.h"

namespace zmx::test::campaign {
namespace {

constexpr u16 FTP_PORT = 21;
constexpr Time ERRAND_LIMIT = 20s;
constexpr Time RETRY_PAUSE = 2s;
constexpr Time CHECK_LIMIT = 15s;  // Too short for a second try.

}  // namespace

FileClerk::FileClerk(Rig& rig, sim::Host& host, Slot slot) : rig_(rig), host_(host), slot_(slot) {
  rig.Add(*this);
}

void FileClerk::Upload(const std::string& name, std::string contents) {
  errands_.push_back({"STOR", name, contents});
  // A later upload of the same name replaces what CheckFiles expects; the errand keeps its own
  // copy, made before the move.
  files_[name] = std::move(contents);
}

void FileClerk::CheckFiles() {
  for (const auto& [name, contents] : files_) {
    errands_.push_back({"RETR", name, contents});
    rig_.Await(text(name, " from the ", sim::slot_name(slot_), " controller"), CHECK_LIMIT,
               [this] { return idle(); });
  }
}

void FileClerk::Poll() {
  if (!control_) {
    if (!errands_.empty() && rig_.now() >= next_try_) Begin();
    return;
  }
  // A partial line waits for its newline. OnReply may hang up and reset control_, hence the test
  // on each turn.
  for (size_t end = 0; control_ && (end = control_->received().find('\n')) != std::string::npos;)
    OnReply(control_->Take(end + 1));
  if (!control_) return;

  // The final reply can overtake the last data, so a transfer also waits for its data connection
  // to end. An errand without a file has none.
  if (accepted_ && (!data_ || data_->ended())) Finish();
  if (control_->ended() || rig_.now() >= deadline_) HangUp(leaving_ ? 0s : RETRY_PAUSE);
}

void FileClerk::Begin() {
  const Errand& errand = errands_.front();
  control_ = host_.Connect({sim::controller_address(slot_), FTP_PORT});
  // Sent in one go, without awaiting the login replies, which OnReply passes over.
  control_->Send(text("USER ", FtpClient::USER, "\r\nPASS ", FtpClient::PASSWORD, "\r\n",
                      errand.name.empty() ? errand.command : "PASV", "\r\n"));
  accepted_ = leaving_ = false;
  deadline_ = rig_.now() + ERRAND_LIMIT;
}

void FileClerk::OnReply(const std::string& reply) {
  // After Finish the queue may be empty, so front() must not be reached.
  if (leaving_) return;
  const Errand& errand = errands_.front();
  if (reply.starts_with("227 ")) {
    OpenData(reply);
    control_->Send(text(errand.command, ' ', errand.name, "\r\n"));
  } else if (reply.starts_with("150 ") && errand.command == "STOR") {
    data_->Send(errand.contents);
    data_->Close();
  } else if (reply.starts_with("226 ") || reply.starts_with("200 ")) {
    accepted_ = true;
  } else if (reply.starts_with('4') || reply.starts_with('5')) {
    rig_.Note(text(sim::slot_name(slot_), ' ', errand.command, ' ', errand.name, ": ",
                   reply.substr(0, reply.find('\r'))));
    HangUp(RETRY_PAUSE);
  }
}

void FileClerk::OpenData(const std::string& reply) {
  const std::optional<sim::Endpoint> endpoint = passive_endpoint(reply);
  if (!endpoint) throw Violation("the FTP server replied ", reply);
  data_ = host_.Connect(*endpoint);
}

void FileClerk::Finish() {
  const Errand& errand = errands_.front();
  if (errand.command == "RETR" && data_->received() != errand.contents)
    throw Violation(errand.name, " on the ", sim::slot_name(slot_), " controller is not intact");
  errands_.pop_front();
  control_->Send("QUIT\r\n");
  accepted_ = false;
  leaving_ = true;
}

// A transfer that was given up must not end as if it were whole.
void FileClerk::HangUp(Time pause) {
  for (sim::Host::Connection* connection : {&data_, &control_}) {
    if (*connection) leaving_ ? (*connection)->Close() : (*connection)->Abort();
    connection->reset();
  }
  // After a success the pause is zero, and the next Poll may begin another errand.
  next_try_ = rig_.now() + pause;
}

}  // namespace zmx::test::campaign
