// Converting one document: the filter's calls go through the listener into
// the writer of the format asked for, or for the raw format straight into
// the trace writer. The converter, the tests and the fuzz target all convert
// through this.
#pragma once

#include <cstdint>

#include "host/convert/formats.h"
#include "host/convert/listener.h"
#include "host/convert/writer.h"
#include "host/core/drive.h"
#include "host/core/filter_api.h"
#include "host/core/routine_sink.h"

namespace ewphost {

struct ConvertOptions {
  Format format = Format::Text;
  int32_t textWidth = kDefaultTextWidth; // for Format::Text
  StreamRecords *records = nullptr;      // DriveOptions::records
};

// Lets a check stand at the conversion's two joints. Each hook gets the
// conversion's own object and returns what is used in its place: itself, or
// an object of the check's that hands everything on to it.
class ConvertTaps {
public:
  virtual ~ConvertTaps() = default;
  // What the filter's calls reach instead of the listener or raw writer.
  virtual RoutineSink &Calls(RoutineSink &converter) { return converter; }
  // What the listener hands its events to instead of the format's writer.
  virtual Writer &Events(Writer &writer) { return writer; }
};

struct ConvertResult {
  DriveResult drive;
  ListenerStats stats; // not for Format::Raw
};

// Converts the document in `file` into `out`; `info` names it and gives its
// character set. Whatever stays open when the drive stops is closed in the
// output.
ConvertResult ConvertDocument(const FilterApi &api, HostFile *file, const ConvertOptions &options,
                           const DocumentInfo &info, OutputSink &out, ConvertTaps *taps = nullptr);

} // namespace ewphost
