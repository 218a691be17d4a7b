/* Control IDs of the configuration dialog's template "EditOLEDlg".
   Plain preprocessor definitions: the host's resource script includes this too. */
#ifndef RV_OLE_CONFIG_DIALOG_IDS_H
#define RV_OLE_CONFIG_DIALOG_IDS_H

/* The dialog's buttons besides OK (IDOK, 1) and Cancel (IDCANCEL, 2) */
#define IDC_OLECONF_HELP 18

/* File choice: option button, file name with the recent files, file dialog */
#define IDC_OLECONF_FILE_OPT 1001
#define IDC_OLECONF_FILE_COMBO 1002
#define IDC_OLECONF_FILE_OPEN 41

/* Embedded object choice: option button, insert a new object, edit it */
#define IDC_OLECONF_EMBEDDED_OPT 1020
#define IDC_OLECONF_EMBEDDED_ADD 28
#define IDC_OLECONF_EMBEDDED_EDIT 77

/* Formula choice: option button, formula text, the host's formula editor */
#define IDC_OLECONF_FORMULA_OPT 1021
#define IDC_OLECONF_FORMULA_EDIT 1000
#define IDC_OLECONF_FORMULA_EDITOR 168

#endif
