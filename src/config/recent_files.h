// The list of recently used files of the configuration dialog, kept in the
// current user's registry: values File.1 to File.10 of one key, File.1 first.
#pragma once

#include <string>
#include <vector>

namespace rv {

// Key of the list under HKEY_CURRENT_USER.
inline constexpr wchar_t kRecentFilesKey[] = L"Software\\Norvane\\nrvnrv\\LRU Lists\\oc\\";
// Most entries the list keeps.
inline constexpr int kRecentFilesLimit = 10;
// Longest value read, in characters: longer ones are no file name and are
// skipped.
inline constexpr size_t kRecentFileMaxChars = 32785;

// "File.1" for 1 and so on.
std::wstring RecentFileValueName(int number);

// The names stored as File.1 to File.10, in that order; missing and empty
// values and values that are no text are skipped. Empty when the key is
// missing or cannot be read.
std::vector<std::wstring> LoadRecentFiles();

// Stores the first ten names as File.1, File.2, ...: the key's values File.1
// to File.10 are deleted first, or the key is made when it is missing. When
// the key can be neither opened nor made, nothing is stored.
void SaveRecentFiles(const std::vector<std::wstring>& names);

}  // namespace rv
