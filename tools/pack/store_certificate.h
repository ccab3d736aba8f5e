#pragma once
// Windows only: a PKCS#12 certificate placed in the current user's certificate store for
// one signing and taken out again, so that signtool signs by thumbprint and the password
// never reaches its command line.
#ifdef _WIN32
#include <filesystem>
#include <string>

namespace tarvendo::pack {

class StoreCertificate {
 public:
  StoreCertificate() = default;
  ~StoreCertificate();  // removes the certificate and its key again, also after a failure
  StoreCertificate(const StoreCertificate&) = delete;
  StoreCertificate& operator=(const StoreCertificate&) = delete;

  // Imports the certificate with a private key from `pkcs12` into CurrentUser\My.
  // `thumbprint` receives its SHA-1 thumbprint (40 hexadecimal digits).
  bool Import(const std::filesystem::path& pkcs12, const std::string& password, std::string& thumbprint,
              std::string& error);

 private:
  void* pfxStore_ = nullptr;   // HCERTSTORE of the imported file
  void* myStore_ = nullptr;    // HCERTSTORE CurrentUser\My
  const void* added_ = nullptr;  // PCCERT_CONTEXT of the copy in My
};

}  // namespace tarvendo::pack
#endif
