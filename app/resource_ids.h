// Resource ids of the installer executable. Plain #defines on purpose: the resource
// compiler reads this file (resources/tarvendo.rc), and so does C++ through
// app/settings_format.h, the packer included.
#ifndef TARVENDO_APP_RESOURCE_IDS_H
#define TARVENDO_APP_RESOURCE_IDS_H

#define IDI_WINDOW 101           /* icon group of the window and the executable */
#define IDR_SETTINGS 201         /* the settings text (RCDATA) */
#define IDR_LOGO 202             /* logo picture (RCDATA) */
#define IDI_LOGO 203             /* logo icon group */
#define IDR_PAYLOAD 204          /* the product's archive */
#define IDR_EXTRACTOR 205        /* the extractor program */
#define IDR_EXTRACTOR_DLL 206    /* its codec library, when it needs one */
#define IDR_UNINSTALLER_MARKER 207 /* only in uninstall.exe */
#define IDR_FIRST_BACKGROUND 211 /* backgrounds follow one id each */

#endif
