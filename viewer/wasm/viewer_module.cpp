// The viewer's side of the page inside WebAssembly: documents whose bytes the
// page has put into this module's memory, read through the filter's entry
// table as any host reads them.
//
// A document has up to three streams over the same bytes, each with its own
// position: the reading stream, which renders one paragraph per read call
// for the page; the survey, which goes through the whole document in slices
// while the page is idle and leaves behind places to return to (every
// kPlaceSpacing bytes or more), the read call at which each page begins, and
// the counts of the information panel; and a find, which goes through the
// document in slices looking for a piece of text.
//
// "Unit" below is one read call's worth, which the listener makes one
// paragraph. Units are numbered from 0 at the start of the document. A place
// is the filter's save area taken with VwStreamTell into the state record and
// VwGetData after a read call has stopped, so that VwSetData and VwStreamSeek
// bring the stream back there.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ewpfilter/ewpfilter.h"
#include "host/convert/convert_document.h"
#include "host/convert/listener.h"
#include "host/convert/writer.h"
#include "host/core/charset.h"
#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/core/routine_sink.h"
#include "host/document/document_check.h"
#include "host/document/record_walk.h"
#include "viewer/wasm/page_writer.h"

namespace ewpviewer {
namespace {

using namespace ewphost;

// At most this many places are kept for a document, whatever its size, and
// never closer together than kMinPlaceSpacing bytes: memory stays bounded and
// a jump reads at most one spacing's worth before it shows anything.
constexpr uint32_t kMaxPlaces = 4096;
constexpr uint32_t kMinPlaceSpacing = 16 * 1024;
// Hits a find remembers; it counts on past them.
constexpr uint32_t kMaxHits = 100000;

const FilterApi &Api() {
  static const FilterApi api = FromEntryTable(&VwGetRtns);
  return api;
}

struct Place {
  uint64_t unit = 0;
  uint32_t position = 0;
  SaveArea save{};
};

// A stream with a listener in front of a writer, read one unit at a time.
// The listener and writer are made anew whenever the stream is moved, as the
// first read after a seek restates all the formatting in force.
template <class W> class Reader {
public:
  Reader(std::span<const uint8_t> bytes, Charset charset) : charset_(charset) {
    file_ = MemoryFile::View(bytes);
    stream_ = std::make_unique<Stream>(Api(), file_->host());
    Reset();
    if (!stream_->ok()) {
      status_ = kNoStream;
      return;
    }
    status_ = stream_->open(nullptr);
    if (status_ != 0)
      return;
    first_ = stream_->tell();
    stream_->section();
  }

  int16_t status() const { return status_; }
  bool ok() const { return status_ == 0; }
  bool ended() const { return ended_; }
  bool stalled() const { return stalled_; }
  uint64_t unit() const { return unit_; }
  uint32_t position() { return ok() ? stream_->tell() : 0; }
  uint32_t firstRecord() const { return first_; }
  W &writer() { return writer_; }
  ListenerStats stats() const { return listener_->stats(); }

  // One read call. False when there was nothing more to read.
  bool Next() {
    if (!ok() || ended_)
      return false;
    const uint32_t before = stream_->tell();
    stream_->read();
    ++unit_;
    if (listener_->ended()) {
      ended_ = true;
      listener_->Finish();
    } else if (stream_->tell() <= before) {
      // A read that neither moved on nor ended would repeat for ever.
      stalled_ = ended_ = true;
      listener_->Finish();
    }
    return true;
  }

  Place Take() {
    Place p;
    p.unit = unit_;
    if (ok()) {
      stream_->tellIntoProc();
      stream_->getData(p.save);
      p.position = stream_->tell();
    }
    return p;
  }

  void Restore(const Place &p) {
    if (!ok())
      return;
    stream_->setData(p.save);
    stream_->seek();
    unit_ = p.unit;
    ended_ = stalled_ = false;
    Reset();
  }

  void SetCharset(Charset charset) {
    charset_ = charset;
    Reset();
  }

private:
  void Reset() {
    writer_ = W{};
    DocumentInfo info;
    info.charset = charset_;
    listener_ = std::make_unique<Listener>(writer_, info);
    if (stream_->ok())
      InstallRoutines(Api(), stream_->proc(), *listener_);
  }

  Charset charset_;
  std::unique_ptr<MemoryFile> file_;
  std::unique_ptr<Stream> stream_;
  W writer_;
  std::unique_ptr<Listener> listener_;
  int16_t status_ = 0;
  uint32_t first_ = 0;
  uint64_t unit_ = 0;
  bool ended_ = false;
  bool stalled_ = false;
};

struct Hit {
  uint64_t unit;
  uint32_t index; // of the match within the unit's text
};

class Document {
public:
  // `available` of the `size` bytes are in place so far: the page copies a
  // large file into memory in slices and shows the first screen from the
  // first one. Until Complete, the filter reads only those bytes, and
  // nothing is checked or counted.
  Document(uint8_t *bytes, uint32_t size, uint32_t available, Charset charset)
      : bytes_(bytes), size_(size), available_(std::min(available, size)), charset_(charset) {
    if (available_ == size_)
      Complete();
    else
      reading_ = std::make_unique<Reader<PageWriter>>(span(), charset_);
  }

  // Every byte is in place. A file that the converter's check finds is no
  // document is refused, as the converter refuses it; a document gets a
  // reading stream over all of it and the survey begins.
  void Complete() {
    available_ = size_;
    complete_ = true;
    check_ = CheckDocument(span());
    reading_.reset();
    if (check_.verdict == DocumentVerdict::NotADocument)
      return;
    reading_ = std::make_unique<Reader<PageWriter>>(span(), charset_);
    if (!reading_->ok())
      return;
    start_ = reading_->Take();
    start_.unit = 0;
    spacing_ = std::max<uint32_t>(kMinPlaceSpacing, size_ / kMaxPlaces + 1);
    survey_ = std::make_unique<Reader<PlainWriter>>(span(), charset_);
    places_.push_back(start_);
    pageStarts_.push_back(0);
  }
  bool complete() const { return complete_; }
  ~Document() { std::free(bytes_); }

  std::span<const uint8_t> span() const { return {bytes_, available_}; }
  const uint8_t *bytes() const { return bytes_; }
  const DocumentCheck &check() const { return check_; }
  // Where the first read begins: the document's text, past its header.
  uint32_t textStart() const { return start_.position; }
  // Null for a file that is no document.
  Reader<PageWriter> *reading() { return reading_.get(); }
  uint32_t size() const { return size_; }
  Charset charset() const { return charset_; }

  void SetCharset(Charset charset) {
    charset_ = charset;
    if (reading_)
      reading_->SetCharset(charset);
  }

  // Puts the reading stream at the start of `unit`, from the nearest place
  // before it (or from where it stands, when that is nearer), reading on
  // without rendering. False when the document ends before it.
  bool MoveTo(uint64_t unit) {
    if (!reading_ || !reading_->ok())
      return false;
    if (unit < reading_->unit() || reading_->ended() || unit == 0) {
      ToStart();
    }
    const Place *best = nullptr;
    for (const Place &p : places_)
      if (p.unit <= unit && p.unit > reading_->unit())
        best = &p;
    if (best)
      reading_->Restore(*best);
    while (reading_->unit() < unit) {
      reading_->writer().Clear();
      if (!reading_->Next() || reading_->ended())
        break;
    }
    reading_->writer().Clear();
    return reading_->unit() == unit && !reading_->ended();
  }

  // Back to the document's start. The open's state is one in which no ruler
  // applies, and a seek there would keep the tab stops the stream has now: the
  // stream is opened anew instead.
  void ToStart() { reading_ = std::make_unique<Reader<PageWriter>>(span(), charset_); }

  // The unit that begins at or after byte `position`, or the last one when
  // the document ends before it.
  uint64_t UnitAt(uint32_t position) {
    if (places_.empty())
      return 0;
    const Place *best = &places_.front();
    for (const Place &p : places_)
      if (p.position <= position)
        best = &p;
    reading_->Restore(*best);
    while (reading_->position() < position) {
      const uint64_t unit = reading_->unit();
      reading_->writer().Clear();
      if (!reading_->Next() || reading_->ended()) {
        reading_->writer().Clear();
        return unit;
      }
    }
    reading_->writer().Clear();
    return reading_->unit();
  }

  // Surveys up to `bytes` more of the document; true once it has all been.
  bool Survey(uint32_t bytes) {
    if (!survey_ || surveyed_)
      return true;
    const uint32_t until = survey_->position() + bytes;
    while (survey_->position() < until) {
      survey_->writer().Clear();
      if (!survey_->Next())
        break;
      if (survey_->writer().pageBreaks() > 0)
        pageStarts_.push_back(survey_->unit() - 1);
      if (survey_->ended())
        break;
      if (survey_->position() - places_.back().position >= spacing_ && places_.size() < kMaxPlaces)
        places_.push_back(survey_->Take());
    }
    surveyed_ = survey_->ended() || survey_->position() >= size_ + 1;
    if (survey_->ended())
      Finish();
    return surveyed_;
  }

  bool surveyed() const { return surveyed_; }
  uint32_t surveyPosition() { return survey_ ? survey_->position() : 0; }
  uint64_t pages() const { return pageStarts_.size(); }
  uint64_t pageStart(uint64_t page) const {
    if (pageStarts_.empty())
      return 0;
    return page < pageStarts_.size() ? pageStarts_[page] : pageStarts_.back();
  }
  // The page that `unit` lies on (0-based).
  uint64_t PageOf(uint64_t unit) const {
    auto it = std::upper_bound(pageStarts_.begin(), pageStarts_.end(), unit);
    return it == pageStarts_.begin() ? 0 : static_cast<uint64_t>(it - pageStarts_.begin()) - 1;
  }

  const std::string &info() const { return info_; }

  // ---- find ----
  void FindBegin(std::string query) {
    query_ = Fold(std::move(query));
    hits_.clear();
    hitCount_ = 0;
    finder_ = std::make_unique<Reader<PlainWriter>>(span(), charset_);
    findDone_ = query_.empty() || !reading_ || !finder_->ok();
  }

  bool FindStep(uint32_t bytes) {
    if (findDone_)
      return true;
    const uint32_t until = finder_->position() + bytes;
    while (finder_->position() < until) {
      finder_->writer().Clear();
      const uint64_t unit = finder_->unit();
      if (!finder_->Next())
        break;
      const std::string text = Fold(finder_->writer().text());
      uint32_t index = 0;
      for (size_t at = text.find(query_); at != std::string::npos;
           at = text.find(query_, at + query_.size())) {
        if (hits_.size() < kMaxHits)
          hits_.push_back({unit, index});
        ++index;
        ++hitCount_;
      }
      if (finder_->ended())
        break;
    }
    findDone_ = finder_->ended();
    if (findDone_)
      finder_.reset();
    return findDone_;
  }
  uint64_t hitCount() const { return hitCount_; }
  const std::vector<Hit> &hits() const { return hits_; }

private:
  // ASCII letters folded to lower case: the page folds the same way.
  static std::string Fold(std::string s) {
    for (char &c : s)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return s;
  }

  // The counts of the information panel. Whole: the records reach their
  // end-of-text mark and the filter's reading ended there too.
  void Finish() {
    const uint32_t end = survey_->position();
    const bool endMark = EndsAtEndOfText(span(), end);
    const ListenerStats s = survey_->stats();
    info_ = "{\"firstRecord\":" + std::to_string(survey_->firstRecord()) +
            ",\"records\":" + std::to_string(check_.records) +
            ",\"paragraphs\":" + std::to_string(s.paragraphs) +
            ",\"characters\":" + std::to_string(s.characters) +
            ",\"units\":" + std::to_string(survey_->unit()) +
            ",\"pages\":" + std::to_string(pageStarts_.size()) +
            ",\"whole\":" +
            (check_.verdict == DocumentVerdict::Whole && endMark && !survey_->stalled() ? "true"
                                                                                          : "false") +
            ",\"filterEnd\":" + std::to_string(end) +
            ",\"stalled\":" + (survey_->stalled() ? "true" : "false") + "}";
    survey_.reset();
  }

  uint8_t *bytes_;
  uint32_t size_;
  uint32_t available_;
  bool complete_ = false;
  Charset charset_;
  DocumentCheck check_;
  std::unique_ptr<Reader<PageWriter>> reading_;
  std::unique_ptr<Reader<PlainWriter>> survey_;
  Place start_;
  uint32_t spacing_ = kMinPlaceSpacing;
  std::vector<Place> places_;
  std::vector<uint64_t> pageStarts_;
  bool surveyed_ = false;
  std::string info_;

  std::string query_;
  std::unique_ptr<Reader<PlainWriter>> finder_;
  std::vector<Hit> hits_;
  uint64_t hitCount_ = 0;
  bool findDone_ = true;
};

Charset CharsetOf(int n) {
  switch (n) {
  case 1:
    return Charset::Cp850;
  case 2:
    return Charset::Cp1252;
  case 3:
    return Charset::Latin1;
  default:
    return Charset::Cp437;
  }
}

// A whole conversion as the converter makes it.
std::string Convert(std::span<const uint8_t> bytes, const ConvertOptions &options,
                    const DocumentInfo &info, int *outcome) {
  StringSink out;
  auto file = MemoryFile::View(bytes);
  *outcome = static_cast<int>(ConvertDocument(Api(), file->host(), options, info, out).drive.outcome);
  return out.Take();
}

Format FormatOf(int n) {
  switch (n) {
  case 1:
    return Format::Html;
  case 2:
    return Format::Markdown;
  case 3:
    return Format::Raw;
  default:
    return Format::Text;
  }
}

// The last conversion, kept for the page to take.
std::string g_converted;

} // namespace
} // namespace ewpviewer

using ewpviewer::Document;

// The calls the page makes. Every one takes what an earlier one returned and
// is harmless with a null document.
extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t *ewpv_alloc(uint32_t size) {
  return static_cast<uint8_t *>(std::malloc(size == 0 ? 1 : size));
}

EMSCRIPTEN_KEEPALIVE void ewpv_free(void *p) { std::free(p); }

// Takes over `bytes` (from ewpv_alloc), also when the filter refuses them.
// Only the first `available` of the `size` bytes need be in place yet;
// ewpv_complete tells when all are.
EMSCRIPTEN_KEEPALIVE Document *ewpv_open(uint8_t *bytes, uint32_t size, uint32_t available,
                                         int charset) {
  return new Document(bytes, size, available, ewpviewer::CharsetOf(charset));
}

EMSCRIPTEN_KEEPALIVE void ewpv_close(Document *d) { delete d; }

// The document's bytes, for a conversion.
EMSCRIPTEN_KEEPALIVE const uint8_t *ewpv_doc_bytes(Document *d) { return d ? d->bytes() : nullptr; }

// The document's status: 0 accepted, 1 not a document (the converter's
// check, ewpv_check_reason says why), else VwStreamOpen's: negative refused,
// INT16_MIN no stream.
EMSCRIPTEN_KEEPALIVE int ewpv_status(Document *d) {
  if (!d)
    return -1;
  return d->reading() ? d->reading()->status() : 1;
}

// Why the file is no document, or where a document breaks off; "" for a
// whole one. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char *ewpv_check_reason(Document *d) {
  static std::string reason;
  reason = !d ? std::string()
           : d->check().verdict == ewphost::DocumentVerdict::NotADocument
               ? ewphost::WhyNotADocument(d->check())
               : ewphost::WhereItBreaksOff(d->check());
  return reason.c_str();
}

// Every byte is in place now; returns ewpv_status. The reading stream starts
// again from the document's start.
EMSCRIPTEN_KEEPALIVE int ewpv_complete(Document *d) {
  if (d && !d->complete())
    d->Complete();
  return ewpv_status(d);
}

EMSCRIPTEN_KEEPALIVE void ewpv_set_charset(Document *d, int charset) {
  if (d)
    d->SetCharset(ewpviewer::CharsetOf(charset));
}

namespace {
ewpviewer::Reader<ewpviewer::PageWriter> *ReadingOf(Document *d) {
  return d ? d->reading() : nullptr;
}
} // namespace

// Reads the next unit into the page fragment; 0 when the document had ended
// already, 1 after a unit, 2 after the unit that ended the document, 3 when
// the filter stopped moving on.
EMSCRIPTEN_KEEPALIVE int ewpv_next(Document *d) {
  auto *r = ReadingOf(d);
  if (!r)
    return 0;
  r->writer().Clear();
  if (!r->Next())
    return 0;
  return r->stalled() ? 3 : r->ended() ? 2 : 1;
}

EMSCRIPTEN_KEEPALIVE const char *ewpv_html(Document *d) {
  auto *r = ReadingOf(d);
  return r ? r->writer().html().c_str() : "";
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_html_length(Document *d) {
  auto *r = ReadingOf(d);
  return r ? static_cast<uint32_t>(r->writer().html().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_unit(Document *d) {
  auto *r = ReadingOf(d);
  return r ? static_cast<uint32_t>(r->unit()) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_position(Document *d) {
  auto *r = ReadingOf(d);
  return r ? r->position() : 0;
}

EMSCRIPTEN_KEEPALIVE uint32_t ewpv_text_start(Document *d) { return d ? d->textStart() : 0; }

EMSCRIPTEN_KEEPALIVE uint32_t ewpv_save_size() { return EWP_SAVE_DATA_SIZE; }

// The place where the reading stream stands, into `out` (ewpv_save_size()
// bytes); returns its unit.
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_take_place(Document *d, uint8_t *out) {
  auto *r = ReadingOf(d);
  if (!r)
    return 0;
  const ewpviewer::Place p = r->Take();
  std::memcpy(out, p.save.data(), p.save.size());
  return static_cast<uint32_t>(p.unit);
}

// Back to a place ewpv_take_place gave, with its unit.
EMSCRIPTEN_KEEPALIVE void ewpv_return_to(Document *d, const uint8_t *save, uint32_t unit) {
  auto *r = ReadingOf(d);
  if (!r)
    return;
  ewpviewer::Place p;
  p.unit = unit;
  std::memcpy(p.save.data(), save, p.save.size());
  if (unit == 0)
    d->ToStart();
  else
    r->Restore(p);
}

EMSCRIPTEN_KEEPALIVE int ewpv_move_to(Document *d, uint32_t unit) {
  return d && d->MoveTo(unit) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_unit_at(Document *d, uint32_t position) {
  return d ? static_cast<uint32_t>(d->UnitAt(position)) : 0;
}

EMSCRIPTEN_KEEPALIVE int ewpv_survey(Document *d, uint32_t bytes) {
  return !d || d->Survey(bytes) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_survey_position(Document *d) {
  return d ? d->surveyPosition() : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_pages(Document *d) {
  return d ? static_cast<uint32_t>(d->pages()) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_page_start(Document *d, uint32_t page) {
  return d ? static_cast<uint32_t>(d->pageStart(page)) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_page_of(Document *d, uint32_t unit) {
  return d ? static_cast<uint32_t>(d->PageOf(unit)) : 0;
}
EMSCRIPTEN_KEEPALIVE const char *ewpv_info(Document *d) { return d ? d->info().c_str() : ""; }

EMSCRIPTEN_KEEPALIVE void ewpv_find_begin(Document *d, const char *query) {
  if (d)
    d->FindBegin(query ? query : "");
}
EMSCRIPTEN_KEEPALIVE int ewpv_find_step(Document *d, uint32_t bytes) {
  return !d || d->FindStep(bytes) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_find_count(Document *d) {
  return d ? static_cast<uint32_t>(d->hitCount()) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_find_kept(Document *d) {
  return d ? static_cast<uint32_t>(d->hits().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_find_unit(Document *d, uint32_t i) {
  return d && i < d->hits().size() ? static_cast<uint32_t>(d->hits()[i].unit) : 0;
}
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_find_index(Document *d, uint32_t i) {
  return d && i < d->hits().size() ? d->hits()[i].index : 0;
}

// Converts the `size` bytes at `bytes` (which stay the caller's) as ewpconv
// does with its default options: format 0 text, 1 HTML, 2 Markdown, 3 raw;
// `title` is the file name. Returns how the drive ended
// (DriveResult::Outcome: 0 ended, 1 no stream, 2 refused, 3 stalled); the
// output is at ewpv_converted.
EMSCRIPTEN_KEEPALIVE int ewpv_convert(const uint8_t *bytes, uint32_t size, int format,
                                      int charset, const char *title) {
  ewphost::ConvertOptions options;
  options.format = ewpviewer::FormatOf(format);
  ewphost::DocumentInfo info;
  info.charset = ewpviewer::CharsetOf(charset);
  info.title = title ? title : "";
  int outcome = 0;
  ewpviewer::g_converted = ewpviewer::Convert({bytes, size}, options, info, &outcome);
  return outcome;
}
EMSCRIPTEN_KEEPALIVE const char *ewpv_converted() { return ewpviewer::g_converted.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t ewpv_converted_length() {
  return static_cast<uint32_t>(ewpviewer::g_converted.size());
}
EMSCRIPTEN_KEEPALIVE void ewpv_converted_release() { std::string().swap(ewpviewer::g_converted); }
}
