// The one number parser of rvhost's command line.
#pragma once

#include <string>

namespace rvhost {

// Parses a decimal number in [lowest, highest], with an optional minus sign
// and nothing else; false for any other text.
bool ParseNumber(const std::wstring& text, long long lowest, long long highest, long long* value);

}  // namespace rvhost
