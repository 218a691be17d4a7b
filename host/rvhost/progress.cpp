/*
 * Writes a running count of items to an output handle, held back by a clock so that a fast loop
 * does not flood it. Item reports by index, and End, called after the last one, closes the line
 * that a terminal leaves open.
 */
#include "rvhost/progress.h"

#include <utility>

namespace rvhost {

namespace {

HANDLE StandardError() { return GetStdHandle(STD_ERROR_HANDLE); }

// A console or a terminal, where a line can be rewritten.
bool IsTerminal(HANDLE out) { return out && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR; }

}  // namespace

// With quiet set, fewer than two items or no usable handle, Item writes nothing, and End then has
// no line to close.
Progress::Progress(const char* verb, std::size_t total, bool quiet, HANDLE out, bool terminal, Clock clock)
    : m_verb(verb),
      m_total(total),
      m_shown(!quiet && total > 1 && out && out != INVALID_HANDLE_VALUE),
      m_out(out),
      m_terminal(terminal),
      m_clock(clock ? std::move(clock) : Clock(&GetTickCount64)) {}

Progress::Progress(const char* verb, std::size_t total, bool quiet)
    : Progress(verb, total, quiet, StandardError(), IsTerminal(StandardError())) {}

void Progress::Item(std::size_t index) {
    if (!m_shown || index >= m_total) return;
    const ULONGLONG now = m_clock();
    const bool first = !m_reported, last = index + 1 == m_total;
    // The first and the last item skip the interval, so even a quick run shows its start and its
    // full count.
    if (!first && !last && now - m_lastReport < kProgressIntervalMs) return;
    m_reported = true;
    m_lastReport = now;
    const std::string line = m_verb + " " + std::to_string(index + 1) + " of " + std::to_string(m_total);
    // The numbers only grow: each rewrite covers the one before.
    if (m_terminal) {
        Write("\r" + line);
        m_lineOpen = true;
    } else {
        Write(line + "\n");
    }
}

void Progress::End() {
    if (!m_lineOpen) return;
    // Cleared so that a second End adds no blank line.
    m_lineOpen = false;
    Write("\n");
}

void Progress::Write(const std::string& text) {
    DWORD written = 0;
    WriteFile(m_out, text.data(), DWORD(text.size()), &written, nullptr);
}

}  // namespace rvhost
