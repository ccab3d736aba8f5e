/*
 * Turns the installer's command line into options. ParseCommandLine splits the text with
 * SplitCommandLine and makes two passes over the arguments. The first pass only picks up /LOG=
 * values, so the log path is known even when a later argument fails. The second pass applies each
 * argument in order: one without '=' goes to ApplyFlagSwitch, one with '=' to ApplyValueSwitch.
 * The first refusal sets ok to false, records the error and stops, which leaves the options filled
 * only up to that argument.
 */
#include "app/command_line.h"

#include <cwctype>

#include "app/localization.h"
#include "app/text.h"

namespace tarvendo {
namespace {

// Switches that deployment tools pass to every setup program; they change nothing here.
constexpr std::wstring_view kAcceptedNoOps[] = {L"/SUPPRESSMSGBOXES", L"/NORESTART", L"/SP-"};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  // With equal sizes, a case-insensitive prefix match covers the whole text.
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Drive-letter or UNC paths only: a relative folder would depend on where the tool ran us.
bool IsAbsoluteFolder(std::wstring_view path) {
  // For example, "C:\App" and "c:/App" pass, while "C:App" and "App" fail.
  const bool drive = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
                     (path[2] == L'\\' || path[2] == L'/');
  // A third backslash is refused, so "\\\x" does not count as a network path.
  const bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
  return drive || unc;
}

// Returns false so that callers can end with "return Fail(...)".
bool Fail(ParsedCommandLine& parsed, std::wstring text) {
  parsed.ok = false;
  parsed.error = std::move(text);
  return false;
}

// `name` and `value` are the parts before and after the first '='. `argument` is the whole text,
// quoted in the unknown-switch error.
bool ApplyValueSwitch(ParsedCommandLine& parsed, std::wstring_view name, std::wstring_view value,
                      std::wstring_view argument) {
  CommandLineOptions& options = parsed.options;
  if (EqualsNoCase(name, L"/LOG")) {
    if (value.empty()) return Fail(parsed, L"Switch /LOG= needs a file name");
    options.logPath = value;
    return true;
  }
  if (EqualsNoCase(name, L"/DIR")) {
    if (!IsAbsoluteFolder(value)) {
      return Fail(parsed, L"Switch /DIR= needs a full folder path (drive or network), got \"" +
                              std::wstring(value) + L"\"");
    }
    options.installDir = value;
    return true;
  }
  if (EqualsNoCase(name, L"/UNINSTALLCOPY")) {
    // Only a value holding a ':' is taken; any other value is refused with this message.
    if (value.find(L':') == std::wstring_view::npos) return Fail(parsed, L"Switch /UNINSTALLCOPY= is internal");
    options.uninstallCopyHandles = value;
    return true;
  }
  if (EqualsNoCase(name, L"/LANG")) {
    // A return of 0 from LanguageFromCode is the refusal: an unknown code cannot leave the
    // configured language silently in place.
    options.languageIndex = LanguageFromCode(value);
    if (options.languageIndex == 0) {
      return Fail(parsed, L"Switch /LANG= takes one of zh-CN zh-TW en de fr ja it ru tr ar pl, got \"" +
                              std::wstring(value) + L"\"");
    }
    return true;
  }
  // Names matched neither here nor in ApplyFlagSwitch end the parse. /UNINSTALLCOPY without '='
  // also reaches the unknown-switch error there.
  return Fail(parsed, L"Unknown switch " + std::wstring(argument));
}

bool ApplyFlagSwitch(ParsedCommandLine& parsed, std::wstring_view name) {
  CommandLineOptions& options = parsed.options;
  if (EqualsNoCase(name, L"/VERYSILENT")) {
    options.mode = RunMode::VerySilent;
  } else if (EqualsNoCase(name, L"/SILENT")) {
    // /VERYSILENT wins whatever the order, as deployment tools often pass both.
    if (options.mode != RunMode::VerySilent) options.mode = RunMode::Silent;
  } else if (EqualsNoCase(name, L"/NOICONS")) {
    options.noIcons = true;
  } else if (EqualsNoCase(name, L"/NOLAUNCH")) {
    options.noLaunch = true;
  } else if (EqualsNoCase(name, L"/UNINSTALL")) {
    options.uninstall = true;
  } else {
    // Listed no-op switches are accepted and change nothing.
    for (std::wstring_view accepted : kAcceptedNoOps) {
      if (EqualsNoCase(name, accepted)) return true;
    }
    // A value switch written without '=' gets a hint that shows the expected form, instead of the
    // unknown-switch error.
    if (EqualsNoCase(name, L"/DIR") || EqualsNoCase(name, L"/LOG") || EqualsNoCase(name, L"/LANG")) {
      return Fail(parsed, L"Switch " + std::wstring(name) + L" needs a value: " + std::wstring(name) + L"=...");
    }
    return Fail(parsed, L"Unknown switch " + std::wstring(name));
  }
  return true;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view text) {
  std::vector<std::wstring> arguments;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::wstring argument;
    bool quoted = false;
    // Blanks end an argument only outside quotes. Quotes never reach the result unless escaped.
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      // A run of backslashes is special only when a quote follows it. For example, a\\\"b (three
      // backslashes) gives one backslash and a literal quote: a\"b.
      size_t backslashes = 0;
      while (i < text.size() && text[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < text.size() && text[i] == L'"') {
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += L'"';
        } else if (quoted && i + 1 < text.size() && text[i + 1] == L'"') {
          argument += L'"';  // "" inside quotes is one literal quote
          ++i;
        } else {
          // An even run followed by a quote toggles grouping. For example, "a b" gives the single
          // argument a b.
          quoted = !quoted;
        }
        ++i;
      } else {
        // Backslashes not followed by a quote are kept as written, including those at the end of
        // the text.
        argument.append(backslashes, L'\\');
        // A blank outside quotes is left for the outer loop, which ends the argument there.
        if (i < text.size() && (quoted || !IsBlank(text[i]))) argument += text[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

ParsedCommandLine ParseCommandLine(std::wstring_view text) {
  ParsedCommandLine parsed;
  const std::vector<std::wstring> arguments = SplitCommandLine(text);
  // The log switch first, so that an error anywhere else still reaches the log.
  for (const std::wstring& argument : arguments) {
    const size_t equals = argument.find(L'=');
    // A /LOG= with an empty value is skipped here and refused in the second pass. When /LOG=
    // appears more than once, the last one wins.
    if (equals != std::wstring::npos && EqualsNoCase(std::wstring_view(argument).substr(0, equals), L"/LOG") &&
        equals + 1 < argument.size()) {
      parsed.options.logPath = argument.substr(equals + 1);
    }
  }
  for (const std::wstring& argument : arguments) {
    // Set as soon as any argument exists, even one that fails.
    parsed.options.anySwitch = true;
    // Any argument not starting with '/' stops the parse, for example a bare folder path.
    if (argument.empty() || argument[0] != L'/') {
      Fail(parsed, L"Unexpected argument \"" + argument + L"\" (switches start with /)");
      return parsed;
    }
    const size_t equals = argument.find(L'=');
    const bool applied = equals == std::wstring::npos
                             ? ApplyFlagSwitch(parsed, argument)
                             : ApplyValueSwitch(parsed, std::wstring_view(argument).substr(0, equals),
                                                std::wstring_view(argument).substr(equals + 1), argument);
    if (!applied) return parsed;
  }
  return parsed;
}

}  // namespace tarvendo
