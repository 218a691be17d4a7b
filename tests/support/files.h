// Files as the tests see them: whether one is there, all of its bytes, and
// bytes written as its whole content.
#pragma once

#include <string>

namespace rvtest {

// Whether a file or folder of that name is there.
bool Exists(const std::wstring& path);
// Every byte of the file; none when it cannot be read.
std::string ReadAll(const std::wstring& path);
// Makes `bytes` the whole content of the file, made or replaced.
void WriteAll(const std::wstring& path, const std::string& bytes);

}  // namespace rvtest
