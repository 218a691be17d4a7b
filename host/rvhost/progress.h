// Signs of life on long work: "saving 120 of 5000" on stderr while a command
// works through its objects. On a terminal one line, rewritten in place; into
// a file or a pipe, plain lines. Shown at most a few times a second, and
// always for the first and the last object, so that a log tells where the
// work began and that it came to its end. Nothing for a single object.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "rvhost/exit_codes.h"

namespace rvhost {

// How long at least lies between two reports.
inline constexpr ULONGLONG kProgressIntervalMs = 250;

class Progress {
public:
    // A clock in milliseconds; GetTickCount64 unless a test gives its own.
    using Clock = std::function<ULONGLONG()>;

    // `verb` names the work ("saving"); nothing is shown when `quiet` or for
    // fewer than two items. `out` receives the reports; `terminal` says it is
    // a terminal (a line rewritten) rather than a file or a pipe.
    Progress(const char* verb, std::size_t total, bool quiet, HANDLE out, bool terminal, Clock clock = {});
    // On stderr, terminal or not as it is.
    Progress(const char* verb, std::size_t total, bool quiet);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { End(); }

    // Item `index` (from 0) is about to be worked on.
    void Item(std::size_t index);
    // Ends a rewritten line, so that what is written next starts a line of
    // its own (a message, the final line). Also done at the end.
    void End();

private:
    void Write(const std::string& text);

    std::string m_verb;
    std::size_t m_total;
    bool m_shown;
    HANDLE m_out;
    bool m_terminal;
    Clock m_clock;
    bool m_reported = false;
    ULONGLONG m_lastReport = 0;
    bool m_lineOpen = false;
};

// Fails with the message on a line of its own, also after a rewritten
// progress line.
inline int FailAfter(Progress& progress, const std::wstring& message) {
    progress.End();
    return FailWith(message);
}

}  // namespace rvhost
