/*
 * Places the signing certificate of a PKCS#12 file in the current user's certificate store and
 * removes it again. Import reads the file, up to 1 MiB, and imports it into a temporary store with
 * its keys in the user's key set. It copies the first certificate that has a private key into
 * CurrentUser\My, commits the store, and returns the copy's SHA-1 thumbprint as hexadecimal. The
 * destructor undoes whatever Import reached, even after a failed Import. It deletes the copy and
 * its key container, then the key containers of every imported certificate, and closes both
 * stores.
 */
#ifdef _WIN32
#include "store_certificate.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

#include "file_io.h"

namespace tarvendo::pack {
namespace {

// 1 MiB; larger files are refused as unreadable.
constexpr uint64_t kMaxPkcs12Bytes = 1 << 20;  // a certificate chain with its key is a few kilobytes

// Two passes: the first call only measures the UTF-16 length, the second fills a string of that
// size.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int chars = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), chars);
  return wide;
}

// GetLastError is read here, so this must run right after the failing call, before any other
// system call.
std::string SystemError(const char* what) {
  return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

// The key container the import made for the certificate: it goes with the certificate.
void DeleteKeyContainer(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  // A first call with no buffer asks for the property's size. A certificate without key provider
  // information has no key container, and the function returns.
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) return;
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size)) return;
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  HCRYPTPROV provider = 0;
  // CRYPT_DELETEKEYSET removes the named container. The machine-keyset flag is carried over, so
  // the delete targets the same key store the import used.
  CryptAcquireContextW(&provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                       CRYPT_DELETEKEYSET | (info->dwFlags & CRYPT_MACHINE_KEYSET));
}

}  // namespace

bool StoreCertificate::Import(const std::filesystem::path& pkcs12, const std::string& password,
                              std::string& thumbprint, std::string& error) {
  std::string bytes;
  File file;
  uint64_t fileSize = 0;
  if (!file.OpenRead(pkcs12, error)) return false;
  // An unknown size and a size above the limit give the same message.
  if (!file.Size(fileSize) || fileSize > kMaxPkcs12Bytes) {
    error = "cannot read " + PathText(pkcs12);
    return false;
  }
  bytes.resize(static_cast<size_t>(fileSize));
  if (!file.ReadAt(0, bytes.data(), bytes.size())) {
    error = "cannot read " + PathText(pkcs12);
    return false;
  }
  // The blob points into `bytes`, which lives until the function returns, past the import call.
  CRYPT_DATA_BLOB blob = {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
  const std::wstring secret = Wide(password);
  pfxStore_ = PFXImportCertStore(&blob, secret.c_str(), CRYPT_USER_KEYSET);
  if (!pfxStore_) {
    error = SystemError("cannot import the signing certificate (wrong password, or not a PKCS#12 file)");
    return false;
  }
  PCCERT_CONTEXT withKey = nullptr;
  for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(pfxStore_, nullptr); c;
       c = CertEnumCertificatesInStore(pfxStore_, c)) {
    DWORD size = 0;
    // Key provider information marks the certificate that has its private key. The context is
    // duplicated and the loop's own one freed, because breaking out stops the enumeration from
    // freeing it.
    if (CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
      withKey = CertDuplicateCertificateContext(c);
      CertFreeCertificateContext(c);
      break;
    }
  }
  if (!withKey) {
    error = "the PKCS#12 file holds no certificate with its private key";
    return false;
  }
  myStore_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"My");
  PCCERT_CONTEXT added = nullptr;
  // An existing copy with the same certificate is replaced; `added` receives the context of the
  // copy in My.
  const bool ok = myStore_ && CertAddCertificateContextToStore(myStore_, withKey, CERT_STORE_ADD_REPLACE_EXISTING,
                                                               &added);
  CertFreeCertificateContext(withKey);
  if (!ok) {
    error = SystemError("cannot place the signing certificate in the user's certificate store");
    return false;
  }
  // Kept before the thumbprint is read, so the destructor removes the copy even when the
  // thumbprint fails.
  added_ = added;
  // Written through now: signtool reads the store from its own process.
  CertControlStore(myStore_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  // A SHA-1 hash is 20 bytes, which becomes the 40 hexadecimal digits.
  BYTE hash[20] = {};
  DWORD size = sizeof(hash);
  if (!CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, hash, &size) || size != sizeof(hash)) {
    error = SystemError("cannot read the signing certificate's thumbprint");
    return false;
  }
  thumbprint.clear();
  for (BYTE b : hash) {
    char digits[3];
    // Two uppercase hexadecimal digits per byte; the third char holds snprintf's terminator.
    std::snprintf(digits, sizeof(digits), "%02X", b);
    thumbprint += digits;
  }
  return true;
}

StoreCertificate::~StoreCertificate() {
  if (added_) {
    auto certificate = static_cast<PCCERT_CONTEXT>(added_);
    DeleteKeyContainer(certificate);
    // Deleting frees the context it is given, so a duplicate is passed and the held context is
    // freed on the next line.
    CertDeleteCertificateFromStore(CertDuplicateCertificateContext(certificate));  // frees the duplicate
    CertFreeCertificateContext(certificate);
    if (myStore_) CertControlStore(myStore_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }
  if (pfxStore_) {
    // The import made a key container per certificate with a key: none stays behind.
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(pfxStore_, nullptr); c;
         c = CertEnumCertificatesInStore(pfxStore_, c)) {
      // The key containers made by the import are removed before the store is closed.
      DeleteKeyContainer(c);
    }
    CertCloseStore(pfxStore_, 0);
  }
  if (myStore_) CertCloseStore(myStore_, 0);
}

}  // namespace tarvendo::pack
#endif
