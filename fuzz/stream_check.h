// The check behind the stream fuzz target and its replay in the test suite.
// An input is a few bytes of host plan followed by the document: the plan
// picks the answers to BreakOut(1), a short-read schedule, one failing host
// call or heap operation, and the remembered places to return to. One input
// drives several lives of the same document, and each must keep the rules of
// stream_life.h and agree with the straight read:
//   - the straight read, with whole host reads and no fault;
//   - the same with answers whose high half is not 0, when the plan says so;
//     only the low 16 bits of an answer may count;
//   - the short-read schedule: exactly the straight read's calls and places;
//   - the fault: any outcome, as long as it is a defined one;
//   - each chosen place on a fresh stream, and one on the same stream after
//     the end: the restatement and the content the straight read had there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/core/filter_api.h"

namespace ewpcheck {

enum class FaultKind : uint8_t { None, Read, Seek, Tell, Alloc, Lock };

struct HostPlan {
  // Largest count each host Read places: 0 all that was asked for, else 1..7.
  uint32_t shortRead = 0;
  FaultKind fault = FaultKind::None;
  // The Nth call of its kind fails (1 = the first); with faultPersists every
  // later one too.
  uint32_t faultAt = 1;
  bool faultPersists = false;
  // Bit i % 16: stop at the paragraph break with index i.
  uint16_t stopPattern = 0;
  // Answers carry 1 in their high half (0x10001 stops, 0x10000 goes on).
  bool answerHighHalf = false;
  // Bit k % 8: return to the place where read k stopped.
  uint8_t resumeMask = 0;

  friend bool operator==(const HostPlan &, const HostPlan &) = default;
};

// Bytes of plan in front of the document.
inline constexpr size_t kPlanSize = 5;

struct CheckInput {
  HostPlan plan;
  std::span<const uint8_t> document;
};

// Reads the plan; an input shorter than the plan gets defaults for the rest.
CheckInput DecodeInput(std::span<const uint8_t> data);
// The input that DecodeInput reads back as `plan` and `document`.
std::vector<uint8_t> EncodeInput(const HostPlan &plan, std::span<const uint8_t> document);

// Places returned to per input at most (spread over the chosen ones), to
// keep one input quick.
inline constexpr size_t kMaxResumes = 4;

// Every rule the input's lives broke; empty when all held. `countHeap`: the
// api is the linked test build, whose heap layer counts blocks and can fail.
std::vector<std::string> CheckStream(const ewphost::FilterApi &api, std::span<const uint8_t> data,
                                     bool countHeap);

} // namespace ewpcheck
