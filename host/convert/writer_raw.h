// The raw format: every routine call the filter makes, one line each, in
// call order, as the recording host writes its traces (recording_host.h), and
// at the end one line that counts what was left unbalanced:
//
//   Unbalanced: 1 MarkBegin without MarkEnd, 0 MarkEnd without MarkBegin, 0 attributes on
//
// It answers BreakOut(1) as the converter's listener does (EWP_BREAK_STOP), so
// the trace shows the read calls a conversion makes, each restating the
// formatting in force. Calls after BreakOut(2) are not written.
#pragma once

#include <array>
#include <cstdint>

#include "host/convert/writer.h"
#include "host/core/event.h"
#include "host/core/routine_sink.h"

namespace ewphost {

class RawWriter : public RoutineSink {
public:
  explicit RawWriter(OutputSink &out) : out_(out) {}

  void CharOut(uint32_t code) override;
  void SpecialOut(uint32_t code) override;
  void CharHeightOut(uint32_t height) override;
  void TabStopOut(const TabStopRecord &stop) override;
  int32_t BreakOut(uint32_t type, uint32_t second) override;
  void SectionOut(uint32_t a, uint32_t b, uint32_t c) override;
  void MarkBegin(uint32_t markId, uint32_t position, uint32_t third) override;
  void MarkEnd(uint32_t markId, int32_t second) override;
  void FormatOut(uint32_t code, int32_t a, int32_t b, int32_t c) override;

  // Writes the closing count, once; nothing for a stream that made no call.
  void Finish();
  bool ended() const { return ended_; }
  uint64_t ends() const override { return ended_ ? 1 : 0; }

private:
  void Put(const Event &event);

  OutputSink &out_;
  bool begun_ = false;
  bool ended_ = false;
  bool finished_ = false;
  int64_t openMarks_ = 0;
  uint64_t strayMarkEnds_ = 0;
  // Last state reported for each attribute number the filter uses.
  std::array<bool, 32> attributeOn_{};
};

} // namespace ewphost
