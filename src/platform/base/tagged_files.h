// The tagged-file queue that Main, the tag-files dialog and the report run share.
#pragma once

#include <string>

#include "platform/base/queues.h"

namespace quillet {

// An entry of the tagged-file queue that the dialog fills: a tagged file's whole path.
using TaggedFile = std::string;
using TaggedFileQueue = Queue<TaggedFile>;

}  // namespace quillet
