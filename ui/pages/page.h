#pragma once
// Names of the window's pages and of the popup's two uses.

namespace tarvendo {

enum class Page { Welcome, Progress, Result };

// The popup asks before leaving, or reminds once that nothing has been installed yet.
enum class PopupMode { ExitPrompt, IdleReminder };

}  // namespace tarvendo
