// HTTP and HTTPS over WinHTTP, with the system's certificate checks.
//
// WinHTTP runs asynchronously here so that one deadline bounds the whole
// exchange: its own time-outs restart at every network wait, so a server that
// answers a byte at a time would otherwise hold the caller for as long as it
// liked. Every call is made, and the request handle closed, by the calling
// thread alone; WinHTTP's threads only report back.

#include "common/http.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "os/windows/wide_text.h"

namespace orbitkeeper {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The service answers with small JSON documents; a reply this large is none
// we could use, and reading on would only cost memory.
constexpr std::size_t MAX_BODY_BYTES = 16u << 20;
constexpr DWORD READ_PIECE_BYTES = 64u << 10;

// What WinHTTP's threads report to the waiting one. It is shared with the
// request handle's context because after a time-out the caller returns while
// WinHTTP may still report on the closing request; the body being sent and
// the read buffer live here for the same reason.
struct HttpExchange {
  HANDLE completed = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // one completion per call
  std::mutex lock;
  DWORD status = 0;          // the last completion, a WINHTTP_CALLBACK_STATUS_ value
  DWORD bytes_read = 0;      // with READ_COMPLETE
  DWORD error = 0;           // with REQUEST_ERROR
  DWORD secure_failure = 0;  // the flags of a refused certificate
  std::string body;
  std::vector<char> buffer = std::vector<char>(READ_PIECE_BYTES);

  HttpExchange() = default;
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;
  ~HttpExchange() {
    if (completed != nullptr) CloseHandle(completed);
  }
};

using HttpExchangeHolder = std::shared_ptr<HttpExchange>;

void CALLBACK on_winhttp_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                DWORD info_length) {
  if (context == 0) return;  // the session and connection handles carry no context
  auto* holder = reinterpret_cast<HttpExchangeHolder*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete holder;  // the request's last report
    return;
  }
  HttpExchange& exchange = **holder;
  {
    std::lock_guard guard(exchange.lock);
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) {
      // Reported before the request's error, which says only "secure failure".
      exchange.secure_failure = info != nullptr ? *static_cast<DWORD*>(info) : 0;
      return;
    }
    exchange.status = status;
    if (status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) exchange.bytes_read = info_length;
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
      exchange.error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
    }
  }
  SetEvent(exchange.completed);
}

struct WinHttpErrorWords {
  DWORD code;
  const char* name;
  const char* words;
};

constexpr WinHttpErrorWords WINHTTP_ERROR_WORDS[] = {
    {ERROR_WINHTTP_TIMEOUT, "ERROR_WINHTTP_TIMEOUT", "timed out"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "ERROR_WINHTTP_CANNOT_CONNECT", "could not connect"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "ERROR_WINHTTP_CONNECTION_ERROR",
     "the connection was reset or closed"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "ERROR_WINHTTP_NAME_NOT_RESOLVED",
     "the server's name could not be resolved"},
    {ERROR_WINHTTP_SECURE_FAILURE, "ERROR_WINHTTP_SECURE_FAILURE",
     "the server's certificate was refused"},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "ERROR_WINHTTP_SECURE_CHANNEL_ERROR",
     "the TLS handshake failed"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE",
     "the reply is not HTTP"},
    {ERROR_WINHTTP_INVALID_URL, "ERROR_WINHTTP_INVALID_URL", "the URL is not valid"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME",
     "the URL's scheme is neither http nor https"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, "ERROR_WINHTTP_OPERATION_CANCELLED",
     "the request was cancelled"},
    {ERROR_WINHTTP_HEADER_NOT_FOUND, "ERROR_WINHTTP_HEADER_NOT_FOUND",
     "the reply lacks a header it needs"},
};

// A WinHTTP or system error code in words, with its name and number so a log
// line can be looked up.
std::string describe_winhttp_error(DWORD code) {
  for (const auto& known : WINHTTP_ERROR_WORDS) {
    if (known.code == code) {
      return std::string(known.words) + " (" + known.name + ", " + std::to_string(code) + ")";
    }
  }
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 ? narrow(std::wstring(text, length)) : "error";
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
    words.pop_back();
  }
  return words + " (" + std::to_string(code) + ")";
}

std::string describe_certificate(DWORD flags) {
  struct Flag {
    DWORD bit;
    const char* words;
  };
  constexpr Flag FLAGS[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "issued by an authority that is not trusted"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "made out to another name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "of unknown revocation status"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not meant for servers"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "malformed"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "refused by the TLS channel"},
  };
  std::string words;
  for (const auto& flag : FLAGS) {
    if ((flags & flag.bit) == 0) continue;
    words += words.empty() ? ": the certificate is " : ", ";
    words += flag.words;
  }
  return words;
}

struct InternetHandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

// The parts of a URL that WinHTTP takes separately.
struct CrackedUrl {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object;  // path and query, without the fragment
  bool secure = false;
};

std::optional<CrackedUrl> crack_url(const std::wstring& url, std::string& error) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    error = "cannot request this URL: " + describe_winhttp_error(GetLastError());
    return std::nullopt;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    error = "cannot request this URL: only http and https are spoken, not " +
            narrow(std::wstring(parts.lpszScheme, parts.dwSchemeLength));
    return std::nullopt;
  }
  CrackedUrl cracked;
  cracked.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  cracked.port = parts.nPort;
  cracked.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  cracked.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  cracked.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  cracked.object = cracked.object.substr(0, cracked.object.find(L'#'));
  if (cracked.object.empty() || cracked.object.front() != L'/') cracked.object.insert(0, L"/");
  return cracked;
}

// WinHTTP's raw header block: the status line, then "Name: value" lines.
std::map<std::string, std::string> parse_raw_headers(const std::string& raw) {
  std::map<std::string, std::string> headers;
  std::size_t start = raw.find("\r\n");
  while (start != std::string::npos && start + 2 < raw.size()) {
    start += 2;
    const std::size_t end = raw.find("\r\n", start);
    const std::string_view line(raw.data() + start,
                                (end == std::string::npos ? raw.size() : end) - start);
    start = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    std::string_view value = line.substr(colon + 1);
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t");
    headers[name] =
        first == std::string_view::npos ? "" : std::string(value.substr(first, last - first + 1));
  }
  return headers;
}

std::optional<std::string> query_raw_headers(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring raw(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  raw.resize(size / sizeof(wchar_t));
  return narrow(raw);
}

// The system's proxy choice: the automatic one (which follows the user's
// settings and WPAD) where the system knows it, else the WinHTTP default.
HINTERNET open_winhttp_session() {
  const wchar_t* agent = L"Orbitkeeper";
  HINTERNET session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  }
  return session;
}

class HttpTransfer {
 public:
  HttpTransfer(const HttpRequest& request, HttpResponse& response)
      : request_(request),
        response_(response),
        // WinHTTP counts its time-outs in an int of milliseconds.
        budget_ms_(
            static_cast<int>(std::clamp(request.timeout_seconds * 1000.0, 1.0, 2147483647.0))),
        deadline_(SteadyClock::now() + std::chrono::milliseconds(budget_ms_)) {}

  void run() {
    if (!start()) return;
    if (!send()) return;
    if (!receive_headers()) return;
    read_body();
  }

 private:
  bool fail(const std::string& error) {
    response_ = HttpResponse{};
    response_.error = error;
    return false;
  }
  bool fail_last(const char* what) {
    return fail(std::string(what) + ": " + describe_winhttp_error(GetLastError()));
  }

  bool start() {
    std::string error;
    const std::optional<CrackedUrl> url = crack_url(widen(request_.url), error);
    if (!url) return fail(error);
    session_.reset(open_winhttp_session());
    if (!session_) return fail_last("could not open WinHTTP");
    // Every phase gets the whole budget; the deadline that await() keeps
    // bounds their sum.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetTimeouts(session_.get(), budget_ms_, budget_ms_, budget_ms_, budget_ms_) ||
        !WinHttpSetOption(session_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) {
      return fail_last("could not set up WinHTTP");
    }
    const DWORD reports = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                          WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_HANDLES;
    if (WinHttpSetStatusCallback(session_.get(), on_winhttp_status, reports, 0) ==
        WINHTTP_INVALID_STATUS_CALLBACK) {
      return fail_last("could not set up WinHTTP");
    }
    connection_.reset(WinHttpConnect(session_.get(), url->host.c_str(), url->port, 0));
    if (!connection_) return fail_last("could not connect");
    request_handle_.reset(WinHttpOpenRequest(
        connection_.get(), widen(request_.method).c_str(), url->object.c_str(), nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, url->secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request_handle_) return fail_last("could not open the request");
    // From here the exchange belongs to the request handle too, which drops
    // its share with its last report.
    auto* holder = new HttpExchangeHolder(exchange_);
    context_ = reinterpret_cast<DWORD_PTR>(holder);
    if (!WinHttpSetOption(request_handle_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context_,
                          sizeof context_)) {
      delete holder;
      context_ = 0;
      return fail_last("could not set up the request");
    }
    return true;
  }

  bool send() {
    std::wstring headers;
    for (const auto& [name, value] : request_.headers)
      headers += widen(name + ": " + value + "\r\n");
    void* body = WINHTTP_NO_REQUEST_DATA;
    if (request_.body) {
      exchange_->body = *request_.body;
      body = exchange_->body.data();
    }
    const auto body_size = static_cast<DWORD>(exchange_->body.size());
    if (!WinHttpSendRequest(request_handle_.get(),
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(-1), body, body_size, body_size, context_)) {
      return fail_last("could not send the request");
    }
    return await("sending the request", WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE);
  }

  bool receive_headers() {
    if (!WinHttpReceiveResponse(request_handle_.get(), nullptr)) {
      return fail_last("could not receive the reply");
    }
    if (!await("waiting for the reply", WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE)) return false;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(
            request_handle_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return fail_last("the reply has no status");
    }
    const std::optional<std::string> raw = query_raw_headers(request_handle_.get());
    if (!raw) return fail_last("could not read the reply's headers");
    response_.status = static_cast<long>(status);
    response_.headers = parse_raw_headers(*raw);
    return true;
  }

  void read_body() {
    std::vector<char>& buffer = exchange_->buffer;
    for (;;) {
      if (!WinHttpReadData(request_handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                           nullptr)) {
        fail_last("could not read the reply");
        return;
      }
      if (!await("reading the reply", WINHTTP_CALLBACK_STATUS_READ_COMPLETE)) return;
      const DWORD got = exchange_->bytes_read;
      if (got == 0) {
        check_length();
        return;
      }
      if (response_.body.size() + got > MAX_BODY_BYTES) {
        fail("the reply is larger than " + std::to_string(MAX_BODY_BYTES) + " bytes");
        return;
      }
      response_.body.append(buffer.data(), got);
    }
  }

  // A connection closed before the announced length is a reply cut short,
  // which Wine's WinHTTP ends as if it were whole.
  void check_length() {
    if (request_.method == "HEAD" || response_.status == 204 || response_.status == 304) return;
    DWORD announced = 0;
    DWORD size = sizeof announced;
    if (!WinHttpQueryHeaders(
            request_handle_.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX)) {
      return;  // no length announced: the body ends with the connection
    }
    if (response_.body.size() != announced) {
      fail("the reply ended after " + std::to_string(response_.body.size()) + " of its " +
           std::to_string(announced) + " bytes");
    }
  }

  // Waits for the completion of the call just made, until the deadline.
  bool await(const char* doing, DWORD expected) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now());
    const DWORD wait_ms =
        static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    if (WaitForSingleObject(exchange_->completed, wait_ms) != WAIT_OBJECT_0) {
      return fail(std::string("timed out ") + doing + " after " + seconds_text() + " s");
    }
    std::lock_guard guard(exchange_->lock);
    if (exchange_->status == expected) return true;
    if (exchange_->status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
      std::string words = std::string(doing) + ": " + describe_winhttp_error(exchange_->error);
      if (exchange_->error == ERROR_WINHTTP_SECURE_FAILURE) {
        words += describe_certificate(exchange_->secure_failure);
      }
      return fail(words);
    }
    return fail(std::string(doing) + ": WinHTTP reported " + std::to_string(exchange_->status));
  }

  std::string seconds_text() const {
    std::string text = std::to_string(request_.timeout_seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }

  const HttpRequest& request_;
  HttpResponse& response_;
  const int budget_ms_;
  const SteadyClock::time_point deadline_;
  HttpExchangeHolder exchange_ = std::make_shared<HttpExchange>();
  DWORD_PTR context_ = 0;
  // Closed in reverse: the request first, which cancels whatever it still waits for.
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_handle_;
};

}  // namespace

HttpResponse http_request(const HttpRequest& request) {
  HttpResponse response;
  try {
    HttpTransfer(request, response).run();
  } catch (const std::exception& e) {
    response = HttpResponse{};
    response.error = std::string("HTTP request failed: ") + e.what();
  }
  return response;
}

}  // namespace orbitkeeper
