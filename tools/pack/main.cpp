// tarvendo-pack: builds a branded installer from the installer stub, a settings
// file, pictures and a payload.
#include <cstdio>
#include <string>
#include <vector>

#include "file_io.h"
#include "pack.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace tarvendo::pack;

constexpr const char* kUsage =
    "usage: tarvendo-pack SETTINGS [--logo FILE.ico] [--icon FILE.ico] [--background FILE]...\n"
    "                     [--payload DIR|FILE.7z] [--extractor 7z.exe] [--stub tarvendo.exe]\n"
    "                     [--download-file FILE] [--keep-pictures]\n"
    "                     [--sign-pkcs12 FILE --sign-password-env VAR [--timestamp URL]]\n"
    "                     [--sign-thumbprint HEX] [--sign-command \"TOOL ... {file}\"] [--strict] -o OUT.exe\n"
    "       tarvendo-pack --version\n"
    "\n"
    "  SETTINGS           the settings file (key=value lines), stored as RCDATA 201\n"
    "  --logo FILE.ico    logo shown on the welcome page (RCDATA 202, icon group 203)\n"
    "  --icon FILE.ico    window and file icon (icon group 101)\n"
    "  --background FILE  background picture, PNG/JPEG/BMP/ICO; repeat for up to 8 (RCDATA 211..);\n"
    "                     one larger than the window needs is scaled down to fit\n"
    "  --keep-pictures    carry the backgrounds byte for byte, never scaled\n"
    "  --payload DIR      folder to install; packed into a 7z archive (RCDATA 204)\n"
    "  --payload FILE.7z  a ready 7z archive, stored as it is\n"
    "  --extractor EXE    Windows console 7-Zip carried by embedded and archive-stub installers\n"
    "                     (RCDATA 205; a 7z.dll beside it goes along as RCDATA 206)\n"
    "  --stub EXE         installer to start from (default: tarvendo.exe beside this tool);\n"
    "                     an already packed installer is repacked, its parts replaced\n"
    "  --download-file FILE  a copy of the file a stub installer downloads: its SHA-256\n"
    "                     becomes downloadSha256, which the installer checks before running it\n"
    "  --sign-pkcs12 FILE certificate and key to sign the installer with (osslsigncode, or\n"
    "                     signtool on Windows; TARVENDO_SIGNTOOL names another copy)\n"
    "  --sign-password-env VAR\n"
    "                     environment variable holding the PKCS#12 password\n"
    "  --timestamp URL    RFC 3161 time-stamping server for the signature\n"
    "  --sign-thumbprint HEX\n"
    "                     SHA-1 thumbprint of a certificate in the Windows certificate store\n"
    "                     to sign with through signtool (Windows packer only; no password)\n"
    "  --sign-command CMD command that signs the file {file} in place (HSM, cloud signing),\n"
    "                     run by the system's shell\n"
    "  --strict           treat warnings as errors\n"
    "  -o OUT.exe         the installer to write\n"
    "\n"
    "  --version          print the version of Tarvendo Installer\n"
    "\n"
    "With SOURCE_DATE_EPOCH set, the file times in the payload archive are set to it\n"
    "and equal inputs give byte-identical installers.\n"
    "\n"
    "Exit codes: 0 written; 1 failed while working (also signing); 2 wrong inputs, nothing written.\n";

// Prints the problem and then the usage text to standard error, and returns kExitInvalid so that
// the caller ends without anything written.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "tarvendo-pack: %s\n\n%s", problem.c_str(), kUsage);
  return kExitInvalid;
}

// Reads the arguments in one pass, in any order: the only free word is the settings file, and -o
// is required. For a repeated single-value flag the last one wins; --background collects each one,
// in the given order. Only when both the settings file and the output are present does the work go
// to RunPack, whose exit code becomes the program's.
int Main(const std::vector<std::string>& args) {
  PackOptions options;
  bool haveSettings = false, haveOutput = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the value and moves i past it, so the loop's own ++i does not
    // read it again as an option. When the flag is the last argument it returns false. Example:
    // {"s.txt", "-o"} has i=1 and i+1=2, which is not below the size 2, so the result is the usage
    // message "-o needs a file name". The next word is taken even when it starts with '-'.
    auto value = [&](std::filesystem::path& target) {
      if (i + 1 >= args.size()) return false;
      target = PathFromUtf8(args[++i]);
      return true;
    };
    std::filesystem::path path;
    std::string text;
    // Works like value, but keeps the text as it was given, with no path conversion.
    auto textValue = [&](std::string& target) {
      if (i + 1 >= args.size()) return false;
      target = args[++i];
      return true;
    };
    // Help and version end the run as soon as they are read, before the settings or output checks,
    // wherever they stand among the other arguments.
    if (arg == "-h" || arg == "--help") {
      std::printf("%s", kUsage);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("tarvendo-pack %s\n", TARVENDO_VERSION);
      return kExitOk;
    } else if (arg == "--sign-pkcs12") {
      if (!value(path)) return Usage(arg + " needs a file name");
      options.sign.pkcs12 = path;
    } else if (arg == "--sign-password-env" || arg == "--timestamp" || arg == "--sign-command" ||
               arg == "--sign-thumbprint") {
      // The four text options share one check: a missing value and an empty value are both
      // refused. For example, --timestamp "" gives "--timestamp needs a value".
      if (!textValue(text) || text.empty()) return Usage(arg + " needs a value");
      if (arg == "--sign-thumbprint") options.sign.thumbprint = text;
      if (arg == "--sign-password-env") options.sign.passwordEnv = text;
      if (arg == "--timestamp") options.sign.timestampUrl = text;
      if (arg == "--sign-command") options.sign.command = text;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--keep-pictures") {
      options.keepPictures = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(options.output)) return Usage(arg + " needs a file name");
      haveOutput = true;
    } else if (arg == "--logo" || arg == "--icon" || arg == "--background" || arg == "--payload" ||
               arg == "--extractor" || arg == "--stub" || arg == "--download-file") {
      // The file options share one branch. Each one overwrites its own field, except --background,
      // which appends.
      if (!value(path)) return Usage(arg + " needs a file name");
      if (arg == "--logo") options.logo = path;
      if (arg == "--icon") options.icon = path;
      if (arg == "--background") options.backgrounds.push_back(path);
      if (arg == "--payload") options.payload = path;
      if (arg == "--extractor") options.extractor = path;
      if (arg == "--stub") options.stub = path;
      if (arg == "--download-file") options.downloadFile = path;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (haveSettings) {
      return Usage("more than one settings file: " + arg);
    } else {
      options.settings = PathFromUtf8(arg);
      haveSettings = true;
    }
  }
  // These checks come after the loop, so the settings file and -o may appear anywhere among the
  // arguments.
  if (!haveSettings) return Usage("no settings file given");
  if (!haveOutput) return Usage("no output given (-o OUT.exe)");
  return RunPack(options);
}

}  // namespace

#ifdef _WIN32
// On Windows the arguments arrive as wide strings. Each one is turned into UTF-8 through PathText,
// so Main sees the same UTF-8 text as on Linux. argv[0], the program's own name, is skipped.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(PathText(std::filesystem::path(argv[i])));
  return Main(args);
}
#else
// On other systems the argument bytes are passed through unchanged, also leaving out argv[0].
int main(int argc, char** argv) { return Main(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
