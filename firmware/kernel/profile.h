// Timing of a few blocks on the take path, for a debugger to read: the records lie together in the section
// "zmx_profile". They take no lock, so two threads may lose an update; nothing depends on them.
#pragma once

#include "base/scope_guard.h"
#include "kernel/time_base.h"

namespace zmx {

struct ProfileRecord {
  const char* file;
  int line;
  const char* name;
  u64 count = 0;
  u64 total = 0;  // In time-base ticks.
};

class [[nodiscard]] TimedBlock : Pinned {
 public:
  explicit TimedBlock(ProfileRecord& record) : record_(record), entered_(tb_now()) {}
  ~TimedBlock() {
    record_.total += tb_now() - entered_;
    ++record_.count;
  }

 private:
  ProfileRecord& record_;
  const u64 entered_;
};

}  // namespace zmx

// Times the rest of the enclosing scope under the given name.
#define ZMX_PROFILE(name)                                                                                 \
  [[gnu::section("zmx_profile")]] static constinit ::zmx::ProfileRecord name##_record{__FILE__, __LINE__, \
                                                                                      #name};             \
  const ::zmx::TimedBlock name##_timer(name##_record)

// A block in a template has one record for all its instances: the header declares it with `extern`, one
// source file defines it with the first, and the block is timed with the second.
#define ZMX_PROFILE_RECORD(name) \
  [[gnu::section("zmx_profile")]] constinit ::zmx::ProfileRecord name##_record { __FILE__, __LINE__, #name }
#define ZMX_PROFILE_SHARED(name) const ::zmx::TimedBlock name##_timer(name##_record)
