// The figures of the PDF that scripts/print.sh makes of a printed report.
#pragma once

namespace rvbench {

// pdf_size_vs_pictures and pdf_conversion_time, printed as the benchmark's
// other figures are ("name: value (target <= limit)"). Needs the picture
// server registered and the prefix's PostScript printer. A target missed, or
// a figure that cannot be measured, counts in g_missed.
void PdfFigures(bool quick);

}  // namespace rvbench
