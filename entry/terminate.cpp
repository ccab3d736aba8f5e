// The installer is a GUI program: an exception nobody catches has no console to be reported
// on. Ending at once, without the runtime's report, also keeps its demangler and printf
// engine (about 57 KB) out of a file that every person downloads whole.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
