// A stored record's bytes split where the record's text ends: at its first
// 0x00 byte. Plain bytes in: no platform type, so that it also builds and is
// fuzzed natively.
#pragma once

#include <string_view>

namespace rv {

struct RecordSplit {
    std::string_view text;    // the bytes before the terminator; all of them when there is none
    bool terminated = false;  // a terminator was found
    std::string_view rest;    // the bytes after the terminator: the data written after the record
};

RecordSplit SplitAtTerminator(std::string_view bytes) noexcept;

}  // namespace rv
