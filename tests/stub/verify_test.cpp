/*
 * Tests the download verification helpers: parsing SHA-256 text, the rule for plain-HTTP URLs, and
 * hashing files. HashFile is checked against fixed digests. It is also checked against the digest
 * the test server computes for the same generated bytes, so PatternBytes and the server's
 * generator must agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/download/verify.h"
#include "engine/install/work_folder.h"
#include "stub_support.h"

using namespace tarvendo;
using namespace stubtest;

namespace {

// Lower-case hex, high nibble first, two digits per byte, so byte 0xAB gives "ab"; this is the
// form the server returns, so the two compare as plain strings.
std::string Hex(const Sha256Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// Returns marker strings instead of failing, so a failure shows in the EXPECT_EQ output as "cannot
// open" or "cannot hash" beside the expected digest.
std::string HashOfFile(const std::wstring& path) {
  HeldFile file;
  if (!HoldFile(path, file)) return "cannot open";
  Sha256Digest digest = {};
  return HashFile(file.handle(), digest) ? Hex(digest) : "cannot hash";
}

}  // namespace

TEST(ParseSha256, TakesSixtyFourHexDigitsInAnyCase) {
  const std::wstring lower = L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  std::wstring upper = lower;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  struct Case {
    std::wstring text;
    bool ok;
  };
  const Case cases[] = {
      {lower, true},
      {upper, true},
      {L"E3b0C44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", true},
      {lower.substr(1), false},
      {lower + L"5", false},
      {L" " + lower.substr(1), false},
      {lower.substr(0, 63) + L"g", false},
      {L"0x" + lower.substr(2), false},
      {L"", false},
  };
  // Every accepted form must give the same digest as lower, so letter case affects only parsing,
  // not the resulting bytes.
  for (const Case& c : cases) {
    Sha256Digest digest = {};
    EXPECT_EQ(ParseSha256(c.text, digest), c.ok) << Narrow(c.text);
    if (c.ok) {
      EXPECT_EQ(Hex(digest), Narrow(lower)) << Narrow(c.text);
    }
  }
}

TEST(DownloadUrlAllowed, PlainHttpOnlyWithAHash) {
  struct Case {
    const wchar_t* url;
    bool hashed;
    bool allowed;
  };
  // Plain http is refused without a hash, whatever the letter case of the scheme, while https is
  // allowed either way.
  const Case cases[] = {
      {L"https://cdn.example.com/Setup.exe", false, true}, {L"https://cdn.example.com/Setup.exe", true, true},
      {L"http://cdn.example.com/Setup.exe", false, false}, {L"HTTP://cdn.example.com/Setup.exe", false, false},
      {L"http://cdn.example.com/Setup.exe", true, true},   {L"HtTp://127.0.0.1/x", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadUrlAllowed(c.url, c.hashed), c.allowed) << Narrow(c.url);
}

// Known digests, and a file larger than the read buffer against the server's own
// (Python) digest of the same bytes.
TEST(HashFile, GivesTheSha256OfTheWholeFile) {
  TempScope temp;
  struct Case {
    std::string bytes;
    std::string digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    WriteBytes(temp.path() + L"h.bin", c.bytes);
    EXPECT_EQ(HashOfFile(temp.path() + L"h.bin"), c.digest) << c.bytes.size() << " bytes";
  }
  // 3 × 1048576 + 17 = 3145745 bytes, a length that is not a multiple of any power-of-two block
  // size.
  const int64_t size = 3 * 1048576 + 17;
  TestServer::Get().AddFile("/hash.bin", "size=" + std::to_string(size) + "&seed=11");
  // Uses the same size and seed 11 as the server file, so both sides hash identical bytes.
  WriteBytes(temp.path() + L"h.bin", PatternBytes(size, 11));
  EXPECT_EQ(HashOfFile(temp.path() + L"h.bin"), TestServer::Get().Sha256("/hash.bin"));

  Sha256Digest expected = {};
  ASSERT_TRUE(ParseSha256(Widen(TestServer::Get().Sha256("/hash.bin")), expected));
  HeldFile file;
  ASSERT_TRUE(HoldFile(temp.path() + L"h.bin", file));
  EXPECT_TRUE(FileMatchesSha256(file.handle(), expected));
  EXPECT_TRUE(FileMatchesSha256(file.handle(), expected)) << "hashes from the start again, wherever the file pointer is";
  // Flipping one bit in the last digest byte must make the comparison fail.
  expected[31] ^= 1;
  EXPECT_FALSE(FileMatchesSha256(file.handle(), expected));
}
