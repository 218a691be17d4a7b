/*
 * Builds the stored record that names a file as an object's content, and tests whether a name
 * survives the ANSI form.
 */
#include "rvhost/file_content_record.h"

#include <windows.h>

#include "common/text_conversions.h"
#include "object/param_list.h"
#include "object/record_fields.h"

namespace rvhost {

std::string FileContentRecord(const std::wstring& file, bool fitToFrame) {
    rv::TParamList record;
    record.SetAt(rv::RvParam::Version, rv::kRecordVersion);
    record.SetAt(rv::RvParam::ContentProvided, L"0");
    record.SetAt(rv::RvParam::FitToFrame, fitToFrame ? L"1" : L"0");
    record.SetAt(rv::RvParam::ContentType, std::to_wstring(unsigned(rv::ctFile)));
    record.SetAt(rv::RvParam::StringContent, file);
    return record.StoredForm();
}

bool StorableFileName(const std::wstring& file, std::wstring* error) {
    // A character the code page lacks does not come back from ANSI as itself, so the round trip
    // differs from the original name.
    if (rv::FromAnsi(rv::ToAnsi(file)) == file) return true;
    *error = L"the name " + file + L" has characters that the ANSI code page (" + std::to_wstring(GetACP()) +
             L") lacks, and a stored object keeps file names in it";
    return false;
}

}  // namespace rvhost
