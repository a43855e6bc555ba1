// The calls a host must receive when the filter reads a composed document:
// a model of the decoder of its own, fed the records the composer wrote.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/event.h"
#include "host/document/composer.h"

namespace ewphost::compose {

// The host calls a composed document must give (see ExpectedEvents), record
// by record as the composer hands them on.
class ExpectedCalls {
public:
  ExpectedCalls(bool stopAtEveryBreak, std::function<void(const Event &)> out);
  ~ExpectedCalls();
  ExpectedCalls(const ExpectedCalls &) = delete;
  ExpectedCalls &operator=(const ExpectedCalls &) = delete;

  void Record(const ComposedRecord &record);

private:
  class Expectation;
  std::unique_ptr<Expectation> expectation_;
};

// The host calls the filter must make for a composed document, from the
// SectionOut of VwStreamSection to the final BreakOut(2): read after read
// until the end, each read stopping at a paragraph break when
// stopAtEveryBreak is set (the host answers 1) and running on otherwise.
std::vector<Event> ExpectedEvents(const Composed &composed, bool stopAtEveryBreak);
std::string ExpectedTrace(const Composed &composed, bool stopAtEveryBreak);

} // namespace ewphost::compose
