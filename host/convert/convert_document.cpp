/*
 * Builds the converter for the requested format, lets DriveStream feed it the filter's calls, then
 * finishes it before returning the drive's result.
 */
#include "host/convert/convert_document.h"

#include <memory>

#include "host/convert/writer_raw.h"

namespace ewphost {

namespace {

std::unique_ptr<Writer> MakeWriter(const ConvertOptions &options, OutputSink &out) {
  switch (options.format) {
  case Format::Html:
    return MakeHtmlWriter(out);
  case Format::Markdown:
    return MakeMarkdownWriter(out);
  case Format::Json:
    return MakeJsonWriter(out);
  case Format::Text:
  // Raw does not reach this switch from ConvertDocument, which returns before MakeWriter for that
  // format.
  case Format::Raw:
    break;
  }
  return MakeTextWriter(out, options.textWidth);
}

} // namespace

ConvertResult ConvertDocument(const FilterApi &api, HostFile *file, const ConvertOptions &options,
                           const DocumentInfo &info, OutputSink &out, ConvertTaps *taps) {
  // With no taps given, this one hands back each object unchanged, sparing the code below null
  // checks.
  ConvertTaps direct;
  ConvertTaps &tap = taps != nullptr ? *taps : direct;
  ConvertResult result;
  if (options.format == Format::Raw) {
    RawWriter raw(out);
    DriveOptions drive;
    drive.records = options.records;
    result.drive = DriveStream(api, file, tap.Calls(raw), drive);
    raw.Finish();
    return result;
  }
  const std::unique_ptr<Writer> writer = MakeWriter(options, out);
  Listener listener(tap.Events(*writer), info);
  listener.ReadThroughBreaks();
  DriveOptions drive;
  drive.records = options.records;
  // Holds the listener by reference, so the listener must outlive the drive.
  drive.loop.afterRead = [&listener](const ReadStep &) { listener.ReadCallEnded(); };
  result.drive = DriveStream(api, file, tap.Calls(listener), drive);
  // Runs whatever result.drive says, so a failed drive is finished too; the stats are read only
  // afterwards.
  listener.Finish();
  result.stats = listener.stats();
  return result;
}

} // namespace ewphost
