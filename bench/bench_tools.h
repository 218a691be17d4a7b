// What the benchmark programs share: the clock, the figure lines and their
// targets, child processes timed with their peak memory, and photo-like
// pictures made at run time.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

// Seconds on the performance counter.
double Now();

// The number of targets missed so far in this run.
extern int g_missed;

// One figure's line, "name: value (target <= limit)"; a value above its
// target counts as missed.
void Figure(const char* name, double value, double target);
// A line of a value without a target.
void Report(const char* name, double value, const char* unit);

// A process's PROCESS_MEMORY_COUNTERS.PeakWorkingSetSize.
SIZE_T PeakWorkingSet(HANDLE process);
// A new empty file of the temporary folder, named with `prefix`.
std::wstring TempFileName(const wchar_t* prefix);
// This program's own path, and a file beside it.
std::wstring SelfPath();
std::wstring BesideSelf(const wchar_t* name);
// `text` in double quotes, for a command line.
std::wstring Quoted(const std::wstring& text);

// What a child process did: its exit code, its standard output, the time from
// its start to its end and its peak working set. The peak is asked of the
// running child every few milliseconds (it is a high-water mark, and Wine
// keeps no counters for a process that has ended), last just before it ends.
struct ChildRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
    double seconds = 0;
    SIZE_T peakWorkingSet = 0;
};

ChildRun RunChild(std::wstring commandLine);

// A photo-like picture of width x height written by WIC's encoder of
// `container`: smooth gradients with a grain of 2^grainBits levels, as a
// camera gives; `quality` for a JPEG.
bool WritePicture(const std::wstring& path, REFGUID container, UINT width, UINT height, float quality, int grainBits);
// A path of the temporary folder, free, ending in `extension`.
std::wstring PicturePath(const wchar_t* extension);
// A file's size in bytes; 0 when it cannot be told.
ULONGLONG FileSize(const std::wstring& path);

}  // namespace bench
