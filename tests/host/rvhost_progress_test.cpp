// rvhost's progress reports, written into a pipe as into a log or a terminal,
// with a clock the test moves.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rvhost/progress.h"

namespace {

using rvhost::Progress;

// A pipe whose read end the test drains after the writer is done.
class Pipe {
public:
    Pipe() { CreatePipe(&m_read, &m_write, nullptr, 1 << 16); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        if (m_read) CloseHandle(m_read);
        if (m_write) CloseHandle(m_write);
    }
    HANDLE WriteEnd() const { return m_write; }
    std::string Drain() {
        CloseHandle(m_write);
        m_write = nullptr;
        std::string text;
        char chunk[512];
        DWORD read = 0;
        while (ReadFile(m_read, chunk, sizeof chunk, &read, nullptr) && read) text.append(chunk, read);
        return text;
    }

private:
    HANDLE m_read = nullptr;
    HANDLE m_write = nullptr;
};

struct Step {
    std::size_t item;
    ULONGLONG at;  // the clock when the item begins
};

std::string Reports(std::size_t total, bool quiet, bool terminal, const std::vector<Step>& steps) {
    Pipe pipe;
    ULONGLONG now = 0;
    {
        Progress progress("saving", total, quiet, pipe.WriteEnd(), terminal, [&now] { return now; });
        for (const Step& step : steps) {
            now = step.at;
            progress.Item(step.item);
        }
    }
    return pipe.Drain();
}

TEST(RvhostProgress, ReportsAtMostEveryIntervalAndAlwaysTheFirstAndTheLast) {
    struct Case {
        const char* what;
        std::size_t total;
        bool quiet, terminal;
        std::vector<Step> steps;
        std::string expected;
    };
    const std::vector<Step> five{{0, 1000}, {1, 1100}, {2, 1260}, {3, 1300}, {4, 1310}};
    const Case cases[] = {
        {"a log: plain lines", 5, false, false, five, "saving 1 of 5\nsaving 3 of 5\nsaving 5 of 5\n"},
        {"a terminal: one line rewritten, ended at the end", 5, false, true, five,
         "\rsaving 1 of 5\rsaving 3 of 5\rsaving 5 of 5\n"},
        {"quiet", 5, true, false, five, ""},
        {"a single object", 1, false, false, {{0, 1000}}, ""},
        {"every item when the work is slow", 3, false, false, {{0, 0}, {1, 300}, {2, 600}},
         "saving 1 of 3\nsaving 2 of 3\nsaving 3 of 3\n"},
        {"an index past the end is not shown", 2, false, false, {{0, 0}, {5, 900}}, "saving 1 of 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, Reports(c.total, c.quiet, c.terminal, c.steps));
    }
}

// A message written after End starts a line of its own on a terminal.
TEST(RvhostProgress, EndClosesTheRewrittenLineOnce) {
    Pipe pipe;
    ULONGLONG now = 0;
    {
        Progress progress("loading", 4, false, pipe.WriteEnd(), true, [&now] { return now; });
        progress.Item(0);
        progress.End();
        progress.End();
    }
    EXPECT_EQ("\rloading 1 of 4\n", pipe.Drain());
}

}  // namespace
