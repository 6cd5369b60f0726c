/*
 * Carries out a peer's requests and sends the core's routes and locks back, mapping source and
 * destination numbers in both directions. ExecuteMessage hands each kind to its receiver, and a
 * false from a crosspoint, salvo or list becomes an error answer, while a lock's result is
 * dropped. The list receivers parse into the shared items_ and work from there, so one list must
 * be finished before the next is parsed. Outgoing crosspoints all pass through SendCrosspoint,
 * which sends nothing that the peer's numbering cannot express.
 */
#include "syscon/talvex/talvex_protocol.h"

namespace zmx {

void CTalvexProtocol::ExecuteMessage(const TTalvexMessage& message) {
  bool understood = true;
  switch (message.kind) {
    case TALVEX_TALLY:
      // A tally that nobody asked for counts as understood, so it is ignored without an error
      // answer.
      understood = !InterrogatesPeer() || ReceiveCrosspoint(message);
      break;
    case TALVEX_UPDATE:
    case TALVEX_TAKE:
      understood = ReceiveCrosspoint(message);
      break;
    case TALVEX_INTERROGATE:
      ReceiveInterrogate(MapDestIn(message.destination), message.levels);
      break;
    case TALVEX_LOCK:
      ReceiveLock(message);
      break;
    case TALVEX_SALVO:
      // An absent number compares as less than 0u and so fails along with 0. Salvo 1 on the wire
      // is salvo 0 here.
      understood = message.number > 0u && ReceiveSalvo(static_cast<int>(message.number.value_or(0)) - 1);
      break;
    case TALVEX_MULTI_TAKE:
      understood = ReceiveMultiTake(message.text);
      break;
    case TALVEX_MULTI_INTERROGATE:
      understood = ReceiveMultiInterrogate(message.text);
      break;
    case TALVEX_MULTI_LOCK_INTERROGATE:
      understood = ReceiveMultiLockInterrogate(message.text);
      break;
    default:
      // The base class answers for itself; understood stays true so that no second answer follows.
      TalvexLink::ExecuteMessage(message);
  }
  if (!understood) SendError();
}

bool CTalvexProtocol::ReceiveCrosspoint(const TTalvexMessage& message) {
  // This is tested on the peer's own number, before mapping can change it.
  if (message.source == SC_NONE && !AllowNoSource) return false;
  const TSrcDest source = MapSourceIn(message.source);
  const TSrcDest dest = MapDestIn(message.destination);
  if (message.kind == TALVEX_TAKE) ReceiveRouteTake(source, dest, message.levels);
  if (message.kind == TALVEX_UPDATE) ReceiveRouteUpdate(source, dest, message.levels);
  if (message.kind == TALVEX_TALLY) ReceiveInterrogateReply(source, dest, message.levels);
  // The results of the calls above are not passed on: false means only that the line was
  // unacceptable to this port.
  return true;
}

bool CTalvexProtocol::ReceiveLock(const TTalvexMessage& message) {
  const TSrcDest dest = MapDestIn(message.destination);
  if (message.letter == 'I') return ReceiveLockInterrogate(dest);
  if (message.letter == 'A') return ReceiveLockUpdate(dest, lock_in(message));
  return ReceiveLockTake(dest, message.letter == 'L' ? DEST_LOCKED : DEST_UNLOCKED);
}

// In the lists, a 0 ends what is carried out.
bool CTalvexProtocol::ReceiveMultiTake(std::string_view list) {
  const CTalvexCodec::Items items = CTalvexCodec::ParseMultiTake(items_, list);
  if (!items) return false;
  // The acknowledgement says that the list could be read, not that its routes were made, for it
  // goes out before the first take.
  SendAck();
  NoteAnswer();
  for (const TalvexItem& item : *items) {
    // These checks must come before the subtractions, which would turn a 0 into -1. The loop stops
    // instead of skipping: with destinations 1+0+3 only 1 is switched.
    if (item.levels == 0 || item.destination == 0 || item.source == 0) break;
    ReceiveRouteTake(MapSourceIn(item.source - 1), MapDestIn(item.destination - 1), item.levels);
  }
  return true;
}

bool CTalvexProtocol::ReceiveMultiInterrogate(std::string_view list) {
  const CTalvexCodec::Items items = CTalvexCodec::ParseMultiInterrogate(items_, list);
  if (!items) return false;
  for (const TalvexItem& item : *items) {
    // One list can call for as many answers as there are items, so a stop or a new peer is looked
    // for before each. Leaving early still returns true, which keeps an error from reaching the
    // new peer.
    if (item.levels == 0 || item.destination == 0 || !_ProtocolRunning || PeerHasLeft()) break;
    ReceiveInterrogate(MapDestIn(item.destination - 1), item.levels);
  }
  return true;
}

bool CTalvexProtocol::ReceiveMultiLockInterrogate(std::string_view list) {
  const CTalvexCodec::Items items = CTalvexCodec::ParseMultiLock(items_, list);
  if (!items) return false;
  for (const TalvexItem& item : *items) {
    if (!_ProtocolRunning || PeerHasLeft()) break;
    ReceiveLockInterrogate(MapDestIn(item.destination - 1));
  }
  return true;
}

bool CTalvexProtocol::SendCrosspoint(TTalvexKind kind, TSrcDest source, TSrcDest dest, TLevel levels) {
  const TTalvexMessage message{
      .kind = kind, .source = MapSourceOut(source), .destination = MapDestOut(dest), .levels = levels};
  // A real source without a number at the peer also maps to SC_NONE. Sent as it is, it would read
  // as a disconnection, so only a source that was SC_NONE before mapping may go out that way.
  const bool source_can_be_said = source == SC_NONE ? AllowNoSource : message.source != SC_NONE;
  return levels != 0 && source_can_be_said && message.destination != SC_NONE && SendMessage(message);
}

bool CTalvexProtocol::SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoint(TALVEX_TAKE, source, dest, levels);
}

bool CTalvexProtocol::SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoint(TALVEX_UPDATE, source, dest, levels);
}

bool CTalvexProtocol::SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoint(TALVEX_TALLY, source, dest, levels);
}

bool CTalvexProtocol::SendInterrogate(TSrcDest dest, TLevel levels) {
  const TTalvexMessage message{.kind = TALVEX_INTERROGATE, .destination = MapDestOut(dest), .levels = levels};
  return levels != 0 && message.destination != SC_NONE && SendMessage(message);
}

bool CTalvexProtocol::SendLockTake(TSrcDest dest, TDestLock lock) {
  return SendLockMessage(lock_letter(lock), MapDestOut(dest));
}

bool CTalvexProtocol::SendLockUpdate(TSrcDest dest, TDestLock lock) {
  // The letter A is the same for both states, so the state itself has to go along; in a take the
  // letter says it.
  return SendLockMessage('A', MapDestOut(dest), lock);
}

}  // namespace zmx
