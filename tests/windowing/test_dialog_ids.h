// Names and control IDs of the windowing layer tests' own dialog templates.
#pragma once

#define FWTEST_DIALOG L"FwTestDlg"
#define FWTEST_NO_CANCEL_DIALOG L"FwNoCancelDlg"

#define IDC_FWTEST_THREE_STATE 101
#define IDC_FWTEST_COMBO 102
#define IDC_FWTEST_SORTED_COMBO 103
#define IDC_FWTEST_EDIT 104
