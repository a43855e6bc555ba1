// The blocks of block_writer.h as pandoc's document model: what the JSON
// writer renders, apart from the grouping, so that the lines it takes as
// characters and as UTF-8 can be held against each other.
#pragma once

#include <memory>

#include "host/convert/block_writer.h"
#include "host/convert/output_sink.h"

namespace ewphost {

std::unique_ptr<BlockSink> MakeJsonBlocks(OutputSink &out);

} // namespace ewphost
