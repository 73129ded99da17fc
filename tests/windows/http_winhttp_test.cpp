// The WinHTTP adapter against a peer on the host (tests/windows/http_peer.py,
// started by http_winhttp_test.sh, which names its ports in
// ORBIT_HTTP_PEER_PORTS): what goes out, what comes back, redirects left
// alone, replies too large or cut short, servers too slow to wait for, refused
// connections and certificates.

#include <windows.h>

#include <wincrypt.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/http.h"
#include "tests/windows/under_wine.h"

namespace orbitkeeper {
namespace {

using Seconds = std::chrono::duration<double>;

class WinHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* listed = std::getenv("ORBIT_HTTP_PEER_PORTS");
    ASSERT_NE(listed, nullptr) << "run through http_winhttp_test.sh, which starts the peer";
    std::istringstream words(listed);
    std::string word;
    while (words >> word) {
      const auto equals = word.find('=');
      ports_[word.substr(0, equals)] = word.substr(equals + 1);
    }
    ASSERT_EQ(ports_.size(), 5u) << listed;
  }

  std::string url(const std::string& port, const std::string& path,
                  const std::string& scheme = "http", const std::string& host = "127.0.0.1") {
    return scheme + "://" + host + ":" + ports_.at(port) + path;
  }

  static HttpResponse get(const std::string& url, double timeout_seconds = 10) {
    HttpRequest request;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    return http_request(request);
  }

  std::map<std::string, std::string> ports_;
};

// Puts a PEM certificate among the user's trusted roots for as long as it
// lives, so the prefix trusts it for one test only. The user's store, since
// Wine builds the machine's roots afresh from the host's on every open; on
// Windows, adding to it asks the person first, so this runs only under Wine.
// Each change is committed at once: Wine keeps a registry store in memory
// until then.
class TrustedCertificate {
 public:
  explicit TrustedCertificate(const std::string& pem) {
    DWORD size = 0;
    const auto length = static_cast<DWORD>(pem.size());
    if (!CryptStringToBinaryA(pem.c_str(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr)) {
      return;
    }
    der_.resize(size);
    if (!CryptStringToBinaryA(pem.c_str(), length, CRYPT_STRING_BASE64HEADER, der_.data(), &size,
                              nullptr, nullptr)) {
      return;
    }
    HCERTSTORE store = open_roots();
    if (store == nullptr) return;
    added_ = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der_.data(), size,
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) &&
             CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
  }
  ~TrustedCertificate() {
    if (!added_) return;
    HCERTSTORE store = open_roots();
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der_.data(),
                                                         static_cast<DWORD>(der_.size()));
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                      CERT_FIND_EXISTING, wanted, nullptr);
    if (found != nullptr) CertDeleteCertificateFromStore(found);
    CertFreeCertificateContext(wanted);
    CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
  }
  TrustedCertificate(const TrustedCertificate&) = delete;
  TrustedCertificate& operator=(const TrustedCertificate&) = delete;

  bool added() const { return added_; }

 private:
  static HCERTSTORE open_roots() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                         L"Root");
  }

  std::vector<BYTE> der_;
  bool added_ = false;
};

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

TEST_F(WinHttp, AnswersCarryTheirStatusAndBody) {
  struct Case {
    const char* method;
    const char* path;
    long status;
    const char* body;
  } cases[] = {
      {"GET", "/status/200", 200, "status 200"},  {"GET", "/status/404", 404, "status 404"},
      {"POST", "/status/500", 500, "status 500"}, {"GET", "/status/204", 204, ""},
      {"HEAD", "/status/200", 200, ""},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.method = c.method;
    request.url = url("http", c.path);
    const HttpResponse response = http_request(request);
    EXPECT_TRUE(response.answered()) << c.method << " " << c.path << ": " << response.error;
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(response.body, c.body) << c.method << " " << c.path;
  }
}

TEST_F(WinHttp, MethodHeadersAndBodyGoOutAsGiven) {
  // Bytes that text conversions would spoil: a NUL, invalid UTF-8, CR LF.
  const std::string binary("{\"a\":\"\xc3\xa9\"}\0\xff\r\n", 14);
  struct Case {
    const char* method;
    std::optional<std::string> body;
  } cases[] = {{"POST", binary},
               {"PUT", std::string("{}")},
               {"DELETE", std::nullopt},
               {"GET", std::nullopt}};
  for (const auto& c : cases) {
    HttpRequest request =
        json_request(c.method, url("http", "/echo?query=kept#fragment"), Json::object(), 10);
    request.body = c.body;
    request.headers.emplace_back("Authorization", "Bearer token-123");
    const HttpResponse response = http_request(request);
    ASSERT_TRUE(response.answered()) << c.method << ": " << response.error;
    EXPECT_EQ(response.header("x-echo-method"), c.method);
    EXPECT_EQ(response.header("x-echo-path"), "/echo?query=kept") << c.method;
    EXPECT_EQ(response.header("x-echo-content-type"), "application/json") << c.method;
    EXPECT_EQ(response.header("x-echo-accept"), "application/json") << c.method;
    EXPECT_EQ(response.header("x-echo-authorization"), "Bearer token-123") << c.method;
    EXPECT_EQ(response.body, c.body.value_or("")) << c.method;
  }
}

TEST_F(WinHttp, ReplyHeaderNamesAreLowerCasedAndTheLastValueWins) {
  const HttpResponse response = get(url("http", "/headers"));
  ASSERT_TRUE(response.answered()) << response.error;
  EXPECT_EQ(response.header("x-repeated"), "second");
  EXPECT_EQ(response.header("x-mixed-case"), "Kept As Sent");
  EXPECT_EQ(response.header("x-empty"), "");
  EXPECT_EQ(response.header("content-length"), "7");
  EXPECT_EQ(response.headers.count("X-Mixed-Case"), 0u);
}

TEST_F(WinHttp, ARedirectIsTheAnswerNotFollowed) {
  const HttpResponse response = get(url("http", "/redirect"));
  ASSERT_TRUE(response.answered()) << response.error;
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(response.header("location"), "/status/200");
  EXPECT_EQ(response.body, "moved");
}

TEST_F(WinHttp, BodiesAreReadWholeUpToTheirBound) {
  const HttpResponse megabyte = get(url("http", "/big/1048576"));
  ASSERT_TRUE(megabyte.answered()) << megabyte.error;
  EXPECT_EQ(megabyte.body, pattern(1048576));

  const HttpResponse oversized = get(url("http", "/big/" + std::to_string((16u << 20) + 1)), 30);
  EXPECT_FALSE(oversized.answered());
  EXPECT_EQ(oversized.status, 0);
  EXPECT_EQ(oversized.body, "");
  EXPECT_NE(oversized.error.find("larger than"), std::string::npos) << oversized.error;
}

TEST_F(WinHttp, AReplyCutShortIsNoAnswer) {
  const HttpResponse response = get(url("http", "/cut-short"));
  EXPECT_FALSE(response.answered());
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.body, "");
  EXPECT_NE(response.error.find("10 of its 100 bytes"), std::string::npos) << response.error;
}

// WinHTTP's own time-outs restart at every byte, so only the deadline over
// the whole exchange ends the dripping cases: each drips for half a minute.
TEST_F(WinHttp, ServersTooSlowToWaitForAreLeftAtTheDeadline) {
  struct Case {
    const char* port;
    const char* path;
  } cases[] = {
      {"unaccepted", "/health"},
      {"http", "/stall"},
      {"http", "/drip-headers"},
      {"http", "/drip-body"},
  };
  constexpr double TIMEOUT = 1.0;
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse response = get(url(c.port, c.path), TIMEOUT);
    const double took = Seconds(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(took, TIMEOUT * 0.9) << c.path;
    EXPECT_LT(took, TIMEOUT + 5) << c.path << ": the deadline did not end the request";
    EXPECT_FALSE(response.answered()) << c.path;
    EXPECT_EQ(response.status, 0) << c.path;
    EXPECT_EQ(response.body, "") << c.path << ": a partial body is no answer";
    EXPECT_NE(response.error.find("timed out"), std::string::npos)
        << c.path << ": " << response.error;
  }
}

TEST_F(WinHttp, ARefusedConnectionFailsWithoutWaitingForTheTimeOut) {
  const auto started = std::chrono::steady_clock::now();
  const HttpResponse response = get(url("refused", "/health"), 30);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - started).count(), 20);
  EXPECT_FALSE(response.answered());
  EXPECT_EQ(response.status, 0);
  EXPECT_NE(response.error.find("ERROR_WINHTTP_CANNOT_CONNECT"), std::string::npos)
      << response.error;
}

TEST_F(WinHttp, OnlyHttpAndHttpsUrlsAreRequested) {
  for (const std::string target :
       {"ftp://127.0.0.1/file", "file:///C:/windows/win.ini", "no url at all", ""}) {
    const HttpResponse response = get(target);
    EXPECT_FALSE(response.answered()) << target;
    EXPECT_EQ(response.status, 0) << target;
    EXPECT_NE(response.error.find("cannot request this URL"), std::string::npos)
        << target << ": " << response.error;
  }
}

// Two servers with self-signed certificates for 127.0.0.1: one the test
// trusts, one it never does. The trusted one answering shows that the
// refusals are the certificate checks' doing and not a handshake these two
// TLS stacks cannot complete. The trust comes before any HTTPS request, since
// Wine's chain engine reads the roots once, when the first chain is checked.
TEST_F(WinHttp, OnlyACertificateTheSystemTrustsForTheNameIsAccepted) {
  if (!testing::under_wine())
    GTEST_SKIP() << "trusting a root for a test asks the person on Windows";
  const HttpResponse pem = get(url("http", "/certificate"));
  ASSERT_EQ(pem.status, 200) << pem.error;
  const TrustedCertificate trusted(pem.body);
  ASSERT_TRUE(trusted.added());

  const HttpResponse answered = get(url("https", "/status/200", "https"));
  EXPECT_TRUE(answered.answered()) << answered.error;
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(answered.body, "status 200");

  struct Case {
    const char* name;
    const char* port;
    const char* host;
  } refused[] = {
      {"a certificate nobody vouches for", "stranger", "127.0.0.1"},
      {"a certificate made out to another name", "https", "localhost"},
  };
  for (const auto& c : refused) {
    const HttpResponse response = get(url(c.port, "/status/200", "https", c.host));
    EXPECT_FALSE(response.answered()) << c.name << " was accepted";
    EXPECT_EQ(response.status, 0) << c.name;
    EXPECT_EQ(response.body, "") << c.name;
    std::cout << c.name << ": " << response.error << "\n";
  }
}

}  // namespace
}  // namespace orbitkeeper
