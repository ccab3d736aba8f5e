#pragma once
// Child control identifiers of the installer window and its popup.

namespace tarvendo {

// Control identifiers (they double as command codes).
constexpr int ID_INSTALL = 101;
constexpr int ID_BROWSE = 102;
constexpr int ID_LICENSE_LINK = 104;
constexpr int ID_LANGUAGE = 105;
constexpr int ID_PATH = 106;
constexpr int ID_CUSTOM = 110;
constexpr int ID_LAUNCH = 111;
constexpr int ID_OPEN_FOLDER = 112;
constexpr int ID_CLOSE = 113;
constexpr int ID_CONFIRM_OK = 114;
constexpr int ID_CONFIRM_INSTALL = 115;
constexpr int ID_HIDE = 116;
// Hidden standard progress bar kept in step with the painted one, for screen readers.
constexpr int ID_PROGRESS_BAR = 117;

}  // namespace tarvendo
