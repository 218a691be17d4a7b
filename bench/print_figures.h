// The figures of `rvhost print` on a report of photos, against print_floor
// (the same printer, paper and bands, each picture decoded with WIC and drawn
// with one StretchDIBits):
//   print_10_photos_300dpi, print_10_photos_600dpi
//                           the whole print process, rvhost's time against
//                           the floor's
//   print_600dpi_postscript_size
//                           the PostScript rvhost writes at 600 dpi against
//                           the floor's
//   print_photos_peak_memory_10_vs_100
//                           rvhost's peak working set printing 100 photos
//                           against printing 10 (flat in the count of objects)
// With `quick`, small pictures and counts; RV_BENCH_PRINT_MANY=N prints N
// photos for the memory figure instead of 100.
#pragma once

namespace rvbench {

void PrintFigures(bool quick);

}  // namespace rvbench
