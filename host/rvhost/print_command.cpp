// print: a project's objects printed on the system's printer driver, as a
// report engine prints them: the printer's device context, a document whose
// output goes to a file, the objects laid out in bands N a page, each drawn
// with Show on paper and asked afterwards whether it printed. And
// setup-printer, which registers the printer it prints on.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/text_conversions.h"

#include "rvhost/commands.h"
#include "rvhost/error_texts.h"
#include "rvhost/file_paths.h"
#include "rvhost/host_session.h"
#include "rvhost/object_streams.h"
#include "rvhost/progress.h"
#include "rvhost/output_files.h"
#include "rvhost/print_layout.h"
#include "rvhost/printer_device.h"
#include "rvhost/printer_setup.h"
#include "rvhost/project_file.h"

namespace rvhost {

using Microsoft::WRL::ComPtr;

namespace {

// A document being printed into a temporary file beside its target: renamed
// over the target when it is complete, else aborted and removed, so that no
// half-written document is ever left. It holds the spooler's turn from
// StartDoc to EndDoc or AbortDoc.
class PrintedDocument {
public:
    PrintedDocument(HDC dc, std::wstring target) : m_dc(dc), m_target(std::move(target)) {}
    PrintedDocument(const PrintedDocument&) = delete;
    PrintedDocument& operator=(const PrintedDocument&) = delete;
    // The temporary file goes with m_file, after the document.
    ~PrintedDocument() {
        if (m_started) AbortDoc(m_dc);
    }

    bool Start(const std::wstring& title, std::wstring* error) {
        if (!m_turn.Take(PrinterTurn::Of::Spooler, error)) return false;
        // Made by us under a fresh name, then closed: the spooler opens the
        // file by that name to write the document into it.
        if (!m_file.Create(m_target, error)) return false;
        m_file.Close();
        DOCINFOW document{};
        document.cbSize = sizeof document;
        document.lpszDocName = title.c_str();
        // Always the file: without one the port "FILE:" asks for it in a dialog.
        document.lpszOutput = m_file.Path().c_str();
        m_started = StartDocW(m_dc, &document) > 0;
        if (!m_started) {
            *error = L"the printer does not start the document " + m_target + L": " + SystemMessage(GetLastError());
            m_turn.Give();
        }
        return m_started;
    }
    bool StartPage(std::wstring* error) { return Check(::StartPage(m_dc) > 0, L"start a page", error); }
    bool EndPage(std::wstring* error) { return Check(::EndPage(m_dc) > 0, L"end a page", error); }

    // Ends the document and renames it over the target.
    bool Finish(std::wstring* error) {
        m_started = false;
        const bool ended = Check(EndDoc(m_dc) > 0, L"end the document", error);
        m_turn.Give();
        if (!ended) return false;
        WIN32_FILE_ATTRIBUTE_DATA written{};
        if (!GetFileAttributesExW(m_file.Path().c_str(), GetFileExInfoStandard, &written) ||
            (written.nFileSizeLow == 0 && written.nFileSizeHigh == 0)) {
            *error = L"the printer wrote nothing for " + m_target;
            return false;
        }
        return m_file.ReplaceTarget(error);
    }

private:
    bool Check(bool done, const wchar_t* step, std::wstring* error) const {
        if (!done) *error = std::wstring(L"the printer could not ") + step + L" of " + m_target + L": " +
                            SystemMessage(GetLastError());
        return done;
    }

    HDC m_dc;
    std::wstring m_target;
    TemporaryFile m_file;
    PrinterTurn m_turn;  // the spooler's, held from StartDoc to the document's end
    bool m_started = false;  // StartDoc done, EndDoc not yet
};

// One object of the page being printed, and what became of it.
struct PrintedObject {
    std::size_t index;  // in the project, from 0
    ComPtr<rv::IRvXObject> object;
    RECT frame;
    HRESULT shown;
};

// Asked after the page: whether each object on it printed, as a host asks.
// Prints a line for each; the number that did not print.
std::size_t ReportPage(int pageNumber, const std::vector<PrintedObject>& page, const ProjectFile& project) {
    std::size_t missing = 0;
    for (const auto& printed : page) {
        rv::IRvXObject* object = printed.object.Get();
        const HRESULT finished = object->PrintFinished(), waiting = object->PrintWaiting();
        const bool done = printed.shown == S_OK && finished == S_OK;
        std::printf("page %d, object %zu (%s): frame %ld,%ld to %ld,%ld, Show %s, PrintFinished %s, PrintWaiting %s%s\n",
                    pageNumber, printed.index + 1, rv::ToUtf8(project.Name(printed.index)).c_str(), printed.frame.left,
                    printed.frame.top, printed.frame.right, printed.frame.bottom, AnswerText(printed.shown),
                    AnswerText(finished), AnswerText(waiting), done ? "" : ": did not print");
        if (!done) ++missing;
    }
    return missing;
}

}  // namespace

int RunSetupPrinter(const CommandLine& line) {
    std::wstring done, error;
    if (!SetUpPrinter(line.printer.empty() ? kDefaultPrinterName : line.printer, &done, &error)) return FailWith(error);
    std::printf("%s\n", rv::ToUtf8(done).c_str());
    return kExitDone;
}

int RunPrint(const CommandLine& line) {
    std::wstring error;
    ProjectFile project;
    if (!project.Open(line.operands[0], &error)) return FailWith(error);
    PrinterDevice printer;
    if (!printer.Open(PrintSettings{line.printer, line.dpi, line.paper}, &error)) return FailWith(error);
    const PageGeometry& geometry = printer.Geometry();
    std::vector<RECT> frames(std::size_t(line.perPage));
    for (int slot = 0; slot < line.perPage; ++slot)
        if (!PrintedFrame(geometry, line.perPage, slot, &frames[std::size_t(slot)], &error)) return FailWith(error);

    HostSession session;
    if (!session.Start(&error)) return FailWith(error);

    std::printf("printer \"%s\": %d dpi, %s sheet %ld x %ld, printable %ld x %ld from %ld,%ld\n",
                rv::ToUtf8(printer.Name()).c_str(), geometry.dpiX, rv::ToUtf8(PaperName(line.paper)).c_str(),
                geometry.paper.cx, geometry.paper.cy, geometry.printable.cx, geometry.printable.cy,
                geometry.printableOffset.x, geometry.printableOffset.y);
    const std::wstring out = FullPathOf(line.out);
    PrintedDocument document(printer.DC(), out);
    if (!document.Start(FullPathOf(line.operands[0]), &error)) return FailWith(error);
    std::size_t missing = 0;
    int pages = 0;
    const std::size_t count = project.Count(), perPage = std::size_t(line.perPage);
    const std::size_t pageCount = (count + perPage - 1) / perPage;
    Progress progress("printing page", pageCount, line.quiet);
    for (std::size_t first = 0; first < count; first += perPage) {
        progress.Item(std::size_t(pages));
        // Only the page being printed is held: its objects are made from
        // their streams now and go with the page, so that memory stays the
        // same whatever the number of pages.
        std::vector<PrintedObject> page;
        for (std::size_t i = first; i < count && i < first + perPage; ++i) {
            auto object = ObjectFromProject(session, project, i, &error);
            if (!object) return FailAfter(progress, error);
            page.push_back({i, std::move(object), frames[i - first], E_FAIL});
        }
        if (!document.StartPage(&error)) return FailAfter(progress, error);
        ++pages;
        for (PrintedObject& printed : page) {
            printed.object->ResetPrintState();
            printed.shown =
                printed.object->Show(printer.DC(), &printed.frame, 0, nullptr, 0, rv::kDestinationPrintedContent, false);
        }
        if (!document.EndPage(&error)) return FailAfter(progress, error);
        // The page's report on lines of its own, after the progress line.
        progress.End();
        missing += ReportPage(pages, page, project);
    }
    if (!document.Finish(&error)) return FailWith(error);
    std::printf("printed %zu of %zu object%s on %d page%s into %s\n", count - missing, count, count == 1 ? "" : "s",
                pages, pages == 1 ? "" : "s", rv::ToUtf8(line.out).c_str());
    if (!missing) return kExitDone;
    std::fprintf(stderr, "rvhost: %zu object%s did not print\n", missing, missing == 1 ? "" : "s");
    return kExitPartlyPrinted;
}

}  // namespace rvhost
