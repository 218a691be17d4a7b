/* Identifiers of what the module reads from the host's resource module.
   Plain preprocessor definitions: the host's resource script includes this too. */
#ifndef RV_HOSTRES_H
#define RV_HOSTRES_H

/* Strings */
#define IDS_OLECONT_DESCRIPTION 2201
#define IDS_OLECONT_TOOLTIP 2203
#define IDS_OLECONT_FORMULA_TITLE 2204
#define IDS_OLECONT_FILEDLG_TITLE 2205
#define IDS_OLECONT_FILEDLG_FILTER 2206

/* Not read by the module: a string of the host stand-in's resource module
   longer than the module reads (300 characters), to show where it is cut. */
#define IDS_HOST_LONG_TEXT 2290

/* Icons and bitmaps, by name */
#define RES_OLECONT_OBJICON "OLE_CONT_OBJICON"
#define RES_OLECONT_ALTERNATE_ICON "OLE_CONT_SAPOBJICON"
#define RES_OLECONT_RIBBON_SMALL "OLE_CONT_RIBBON_SMALL"
#define RES_OLECONT_RIBBON_LARGE "OLE_CONT_RIBBON_LARGE"

/* Dialog template of the configuration dialog */
#define RES_OLECONT_EDITDLG "EditOLEDlg"

#endif
