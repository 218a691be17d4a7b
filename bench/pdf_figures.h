// The figures of the PDF that scripts/print.sh makes of a printed report.
#pragma once

namespace bench {

// pdf_size_vs_pictures and pdf_conversion_time, printed as the benchmark's
// other figures are ("name: value (target <= limit)"). Needs the picture
// server registered and the prefix's PostScript printer. Answers the number
// of targets missed (a figure that cannot be measured counts as missed).
int PdfFigures(bool quick);

}  // namespace bench
