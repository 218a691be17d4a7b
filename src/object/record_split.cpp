/*
 * Cuts bytes at the first terminator without copying: both parts are views into the caller's
 * buffer.
 */
#include "object/record_split.h"

#include "object/param_fields.h"

namespace rv {

RecordSplit SplitAtTerminator(std::string_view bytes) noexcept {
    const std::size_t at = bytes.find(kTextTerminatorByte);
    if (at == std::string_view::npos) return {bytes, false, {}};
    return {bytes.substr(0, at), true, bytes.substr(at + 1)};
}

}  // namespace rv
