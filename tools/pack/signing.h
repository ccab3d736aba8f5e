#pragma once
// Signing the finished installer, before it replaces the output: with a PKCS#12
// file through osslsigncode or signtool, or through any command the team names.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings.h"

namespace tarvendo::pack {

struct SignOptions {
  std::optional<std::filesystem::path> pkcs12;
  std::string passwordEnv;   // name of the environment variable holding the password
  std::string timestampUrl;  // RFC 3161 time-stamping server, optional
  std::string command;       // "...{file}...", instead of pkcs12
  std::string thumbprint;    // a certificate of the Windows store (signtool /sha1), instead of pkcs12
  bool Requested() const { return pkcs12.has_value() || !command.empty() || !thumbprint.empty(); }
};

// What the signature should show, from the settings.
struct SignDetails {
  std::string description;  // appName
  std::string url;          // url
  std::optional<long long> signingTime;  // SOURCE_DATE_EPOCH, for reproducible signatures
};

// The two signing tools whose command lines the packer knows.
enum class SignerKind { Osslsigncode, Signtool };

struct Signer {
  SignerKind kind = SignerKind::Osslsigncode;
  std::filesystem::path program;
};

constexpr const char* kFilePlaceholder = "{file}";

// Checks the signing options (how they combine, the certificate file, the
// password's variable); adds an error finding for each mistake.
void CheckSignOptions(const SignOptions& options, std::vector<Finding>& findings);

// The signing tool to use: TARVENDO_SIGNTOOL when set, else signtool on Windows
// (on PATH or in the Windows SDK) or osslsigncode. False with `error` when none is found.
bool FindSigner(Signer& signer, std::string& error);

// The tool's arguments to sign `in` into `out` (signtool signs `in` in place and
// ignores `out`). No password is ever among them: osslsigncode reads it from its
// standard input; signtool signs with a certificate of the store named by `thumbprint`
// (a PKCS#12 file is imported into the store for the signing, see SignFile).
std::vector<std::string> SignerArguments(const Signer& signer, const SignOptions& options, const SignDetails& details,
                                         const std::string& thumbprint, const std::filesystem::path& in,
                                         const std::filesystem::path& out);

// The --sign-command with every {file} replaced by the quoted path; a {file}
// the command already puts in quotes gets the path escaped for those quotes.
std::string ExpandSignCommand(const std::string& command, const std::filesystem::path& file);

// Signs `file` in place; `scratch` is a free name beside it for tools that write
// a new file. False with `error` (the tool's exit code, or why it could not run)
// when the file carries no signature afterwards.
bool SignFile(const SignOptions& options, const SignDetails& details, const std::filesystem::path& file,
              const std::filesystem::path& scratch, std::string& error);

}  // namespace tarvendo::pack
