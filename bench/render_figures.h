// The figures of pictures taken from their files: the whole `rvhost render`
// process against render_floor, and report objects loaded while their
// content files are present against OleCreateFromFile of the same files.
#pragma once

#include <functional>

#include "bench/bench_tools.h"

namespace rvbench {

// Runs the figures of the groups `wanted` takes ("render_", "load_"). The
// picture server is registered.
void PictureFileFigures(Bench& bench, bool quick, const std::function<bool(const wchar_t*)>& wanted);

}  // namespace rvbench
