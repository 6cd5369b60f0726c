// For a simulated frame's tests, which so learn when each take moves on its road, without changing when it
// does: "router files frame 7 of reference 0" when the takes of a frame are filed under its count, "router
// releases frame 8 of reference 0" when those due at its switching point have gone to the writer, and "writer
// begins a run of reference 0" when the writer in control begins to send them, ending "at the count it
// announced last" when it tells the cards no new count. The frame's own changes of an output's redundancy
// mode are noted as a port's take would be, from "FC-R": "router reads FC-R: .SA12,4". Each change to the
// route table, which is what a tally names, as it is stored: "router sets 12 to 5 on level 0". A partner's
// change that came after the switching point that was to release it, as it goes to the writer at once:
// "router takes late 12 to 5 on level 0 of frame 7 of reference 0".
#pragma once

#include "arch/cpu.h"
#include "base/bounded_string.h"
#include "router/take/route_types.h"

namespace zmx {

inline void note_frame_step(const char* step, TSwitchReference reference, u32 frame_count) {
  if (!cpu::WATCHED) return;
  BoundedString<sizeof "router releases frame 4294967295 of reference 9"> text;
  text.AppendFormat("router %s frame %u of reference %u", step, frame_count, static_cast<u32>(reference));
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

inline void note_writer_run(TSwitchReference reference, bool announced) {
  if (!cpu::WATCHED) return;
  BoundedString<sizeof "writer begins a run of reference 9 at the count it announced last"> text;
  text.AppendFormat("writer begins a run of reference %u%s", static_cast<u32>(reference),
                    announced ? "" : " at the count it announced last");
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

// Numbered as a port names them, from 1.
inline void note_own_mode_take(TSrcDest output, u16 mode) {
  if (!cpu::WATCHED) return;
  BoundedString<sizeof "router reads FC-R: .SA65535,65535"> text;
  text.AppendFormat("router reads FC-R: .SA%u,%u", output + 1u, mode + 1u);
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

// Numbered as a port names them, from 1: a monitor that shows nothing holds 0.
inline void note_table_change(TSrcDest destination, u16 value, TLevelIdx level) {
  if (!cpu::WATCHED) return;
  BoundedString<sizeof "router sets 65535 to 65535 on level 255"> text;
  text.AppendFormat("router sets %u to %u on level %u", destination + 1u, static_cast<u16>(value + 1u),
                    static_cast<u32>(level));
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

// Numbered as a port names them, from 1, as a table change is.
inline void note_late_take(TSrcDest destination, u16 value, TLevelIdx level, TSwitchReference reference,
                           u32 frame_count) {
  if (!cpu::WATCHED) return;
  BoundedString<sizeof "router takes late 65535 to 65535 on level 255 of frame 4294967295 of reference 9">
      text;
  text.AppendFormat("router takes late %u to %u on level %u of frame %u of reference %u", destination + 1u,
                    static_cast<u16>(value + 1u), static_cast<u32>(level), frame_count,
                    static_cast<u32>(reference));
  cpu::note(text.c_str(), static_cast<u32>(text.size()));
}

}  // namespace zmx
