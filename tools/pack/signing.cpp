/*
 * Checks the signing options, finds a signing program, builds its arguments, signs a file and then
 * confirms the result is a PE image with a signature. A sign command from the options is run
 * through the shell with {file} replaced. Otherwise signtool or osslsigncode is chosen, from an
 * environment variable, PATH or the Windows SDK. signtool signs the file in place, picking the
 * certificate by thumbprint. osslsigncode writes a scratch file that then replaces the original,
 * and its password goes to RunProgram rather than into the arguments. CheckSignOptions reports
 * conflicting options together, before SignFile is tried.
 */
#include "signing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "file_io.h"
#include "pe_image.h"
#include "store_certificate.h"

namespace tarvendo::pack {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSecurityDirectory = 4;  // where a PE file records its Authenticode signature

// Takes the text by value and folds it one byte at a time.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The error_code overload gives false for a missing or unreadable path instead of throwing.
bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Exactly 40 hex digits in any case; separators or blanks fail.
bool IsThumbprint(const std::string& text) {
  return text.size() == 40 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// An empty name gives null without asking the environment, so an unset --sign-password-env reads
// as no password.
const char* Environment(const std::string& name) { return name.empty() ? nullptr : std::getenv(name.c_str()); }

#ifdef _WIN32
// signtool.exe of the newest Windows 10/11 SDK installed.
fs::path SdkSigntool() {
  const char* programFiles = std::getenv("ProgramFiles(x86)");
  if (!programFiles) return {};
  const fs::path bin = PathFromUtf8(programFiles) / "Windows Kits" / "10" / "bin";
  std::vector<fs::path> versions;
  std::error_code ec;
  // A missing bin folder leaves the list empty through ec instead of throwing.
  for (const auto& item : fs::directory_iterator(bin, ec)) versions.push_back(item.path());
  // Sorted by name in reverse, so the highest-named version folder is tried first; bin itself is
  // tried last.
  std::sort(versions.rbegin(), versions.rend());
  versions.push_back(bin);
  for (const fs::path& version : versions) {
    if (IsFile(version / "x64" / "signtool.exe")) return version / "x64" / "signtool.exe";
  }
  return {};
}
#endif

}  // namespace

// Collects every problem instead of stopping at the first; all are located at the tool's name,
// except a missing certificate file, which is located at its path.
void CheckSignOptions(const SignOptions& options, std::vector<Finding>& findings) {
  auto error = [&](const std::string& where, const std::string& message) {
    findings.push_back({where, Severity::Error, message});
  };
  const std::string tool = "tarvendo-pack";
  if (options.pkcs12 && !options.command.empty()) error(tool, "--sign-pkcs12 and --sign-command exclude each other");
  if (!options.thumbprint.empty()) {
    if (options.pkcs12 || !options.command.empty()) {
      error(tool, "--sign-thumbprint excludes --sign-pkcs12 and --sign-command");
    }
#ifndef _WIN32
    // On other platforms any thumbprint is an error, on top of the format check below.
    error(tool, "--sign-thumbprint signs with a certificate of the Windows certificate store through signtool: "
                "use the Windows packer (tarvendo-pack.exe), or --sign-pkcs12 here");
#endif
    if (!IsThumbprint(options.thumbprint)) {
      error(tool, "--sign-thumbprint " + options.thumbprint + " is not a SHA-1 thumbprint (40 hexadecimal digits)");
    }
  }
  if (!options.pkcs12 && !options.passwordEnv.empty()) error(tool, "--sign-password-env goes with --sign-pkcs12");
  // A time stamp is accepted with --sign-pkcs12 or --sign-thumbprint, but not with a sign command
  // alone.
  if (!options.pkcs12 && options.thumbprint.empty() && !options.timestampUrl.empty()) {
    error(tool, "--timestamp goes with --sign-pkcs12 (a --sign-command stamps by itself)");
  }
  // rfind(prefix, 0) is a prefix test, and a case-sensitive one.
  if (!options.timestampUrl.empty() && options.timestampUrl.rfind("http://", 0) != 0 &&
      options.timestampUrl.rfind("https://", 0) != 0) {
    error(tool, "--timestamp " + options.timestampUrl + " is not an http:// or https:// address");
  }
  // kFilePlaceholder appears as {file} in the message.
  if (!options.command.empty() && options.command.find(kFilePlaceholder) == std::string::npos) {
    error(tool, "--sign-command must name the file to sign as {file}");
  }
  // The remaining checks concern only the certificate file and its password.
  if (!options.pkcs12) return;
  if (!IsFile(*options.pkcs12)) error(PathText(*options.pkcs12), "signing certificate (PKCS#12) not found");
  if (options.passwordEnv.empty()) {
    error(tool, "--sign-pkcs12 needs --sign-password-env VAR: the password never goes on the command line");
  } else if (!Environment(options.passwordEnv)) {
    error(tool, "the environment variable " + options.passwordEnv + " (--sign-password-env) is not set");
  }
}

bool FindSigner(Signer& signer, std::string& error) {
  fs::path program;
  // An empty TARVENDO_SIGNTOOL is ignored. A set one that names no file fails at once, with no
  // search of PATH.
  if (const char* env = std::getenv("TARVENDO_SIGNTOOL"); env && *env) {
    program = PathFromUtf8(env);
    if (!IsFile(program)) {
      error = "TARVENDO_SIGNTOOL names " + PathText(program) + ", which does not exist";
      return false;
    }
  }
#ifdef _WIN32
  if (program.empty()) program = FindOnPath("signtool");
  if (program.empty()) program = SdkSigntool();
  if (program.empty()) program = FindOnPath("osslsigncode");
  const char* missing = "no signing tool found: install the Windows SDK (signtool) or osslsigncode, or set TARVENDO_SIGNTOOL";
#else
  if (program.empty()) program = FindOnPath("osslsigncode");
  const char* missing = "no signing tool found: install osslsigncode (Debian: apt install osslsigncode), or set TARVENDO_SIGNTOOL";
#endif
  if (program.empty()) {
    error = missing;
    return false;
  }
  signer.program = program;
  // The kind comes from the file stem in any letter case: any program not named signtool gets
  // osslsigncode arguments, including one named through TARVENDO_SIGNTOOL.
  signer.kind = Lower(PathText(program.stem())) == "signtool" ? SignerKind::Signtool : SignerKind::Osslsigncode;
  return true;
}

std::vector<std::string> SignerArguments(const Signer& signer, const SignOptions& options, const SignDetails& details,
                                         const std::string& thumbprint, const fs::path& in, const fs::path& out) {
  std::vector<std::string> args;
  if (signer.kind == SignerKind::Signtool) {
    // signtool signs `in` in place and picks the certificate by its SHA-1 thumbprint, so `out` is
    // not used.
    args = {"sign", "/fd", "SHA256", "/sha1", thumbprint};
    if (!details.description.empty()) args.insert(args.end(), {"/d", details.description});
    if (!details.url.empty()) args.insert(args.end(), {"/du", details.url});
    if (!options.timestampUrl.empty()) args.insert(args.end(), {"/tr", options.timestampUrl, "/td", "SHA256"});
    args.push_back(PathText(in));
    return args;
  }
  // Needs options.pkcs12 to be set. "-readpass -" leaves the password out of the arguments.
  args = {"sign", "-pkcs12", PathText(*options.pkcs12), "-readpass", "-", "-h", "sha256"};
  if (!details.description.empty()) args.insert(args.end(), {"-n", details.description});
  if (!details.url.empty()) args.insert(args.end(), {"-i", details.url});
  if (!options.timestampUrl.empty()) {
    // A time stamp server takes precedence over a fixed signing time.
    args.insert(args.end(), {"-ts", options.timestampUrl});
  } else if (details.signingTime) {
    // Without a time stamp the signing time is ours to choose: the build's time keeps the bytes reproducible.
    args.insert(args.end(), {"-time", std::to_string(*details.signingTime)});
  }
  args.insert(args.end(), {"-in", PathText(in), "-out", PathText(out)});
  return args;
}

std::string ExpandSignCommand(const std::string& command, const fs::path& file) {
  const std::string placeholder = kFilePlaceholder;
  std::string result;
  size_t start = 0;
  // Replaces every {file}. Each search starts after the previous placeholder, so text from an
  // inserted path is never searched.
  for (size_t at = command.find(placeholder); at != std::string::npos; at = command.find(placeholder, start)) {
    result += command.substr(start, at - start);
    const size_t after = at + placeholder.size();
    char quote = 0;
    // When the same quote character sits right before and right after the placeholder, as in
    // "{file}", that character goes to ShellQuote; both quotes stay in the result.
    if (at > 0 && after < command.size() && command[at - 1] == command[after] &&
        (command[after] == '"' || command[after] == '\'')) {
      quote = command[after];
    }
    result += ShellQuote(PathText(file), quote);
    start = after;
  }
  return result + command.substr(start);
}

bool SignFile(const SignOptions& options, const SignDetails& details, const fs::path& file, const fs::path& scratch,
              std::string& error) {
  // A negative code means the run itself failed; a positive one is the signer's exit code.
  int code = 0;
  std::string what;
  if (!options.command.empty()) {
    what = "the sign command";
    code = RunShellCommand(ExpandSignCommand(options.command, file), error);
  } else {
    Signer signer;
    if (!FindSigner(signer, error)) return false;
    what = PathText(signer.program.filename());
    const char* password = Environment(options.passwordEnv);
    const std::string secret = password ? password : "";
    // Only signtool signs in place; osslsigncode writes to scratch.
    const bool inPlace = signer.kind == SignerKind::Signtool;
    // A thumbprint can only be used through signtool.
    if (!inPlace && !options.thumbprint.empty()) {
      error = "--sign-thumbprint signs through signtool, not " + what;
      return false;
    }
    std::string thumbprint = options.thumbprint;
#ifdef _WIN32
    // signtool would take the password only on its command line: the certificate goes
    // into the user's store for this signing instead, and out again on every path.
    StoreCertificate imported;
    // Import also fills in the thumbprint of the imported certificate, which the signtool
    // arguments then use.
    if (inPlace && options.pkcs12 && !imported.Import(*options.pkcs12, secret, thumbprint, error)) return false;
#else
    if (inPlace && options.pkcs12) {
      error = "signtool with --sign-pkcs12 needs the Windows certificate store: sign with osslsigncode here";
      return false;
    }
#endif
    std::printf("signing with %s\n", PathText(signer.program).c_str());
    // Flushed so that this line appears before the signing tool's own output.
    std::fflush(stdout);
    code = RunProgram(signer.program, SignerArguments(signer, options, details, thumbprint, file, scratch), error, {},
                      inPlace ? nullptr : &secret);
    // The scratch file replaces the file only after a successful run.
    if (code == 0 && !inPlace && !RenameOver(scratch, file, error)) return false;
    std::error_code ec;
    // Removes any scratch file that is left over; the error code is ignored.
    if (!inPlace) fs::remove(scratch, ec);
  }
  // A negative code returns false with whatever error the run reported.
  if (code < 0) return false;
  if (code != 0) {
    error = "signing failed: " + what + " exited with code " + std::to_string(code);
    return false;
  }
  PeImage signedImage;
  std::string readError;
  // Reads the file back, since a zero exit code alone does not show that a signature was written.
  if (!ReadPeImage(file, signedImage, readError)) {
    error = "after signing, " + what + " left no Windows executable: " + readError;
    return false;
  }
  // A zero size in the security directory means the image carries no signature.
  if (signedImage.DirectorySize(kSecurityDirectory) == 0) {
    error = what + " succeeded but the installer carries no signature";
    return false;
  }
  return true;
}

}  // namespace tarvendo::pack
