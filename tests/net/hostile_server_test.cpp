// Servers and proxies that stay silent, trickle, send too much, stop short or
// answer something other than HTTP: every one of them ends a fetch with a
// failure that says what happened, within the time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/http_url.h"
#include "net/response_head_reader.h"
#include "tests/net/fetch_helpers.h"
#include "tests/support/loopback_server.h"
#include "tests/support/resetting_server.h"

namespace trovelane {
namespace {

using test::Answer;
using test::Fetch;
using test::HttpResponse;
using test::LoopbackServer;
using test::MakeProxy;
using test::ReadBody;
using test::ResettingServer;
using test::ServerConnection;
using Clock = std::chrono::steady_clock;

// Far beyond the one-second time-outs below, so that only a hang trips it.
constexpr auto kHangGuard = std::chrono::seconds(8);

ProgramOptions OneSecond() {
  ProgramOptions options;
  options.connectTimeoutSeconds = 1;
  options.readTimeoutSeconds = 1;
  return options;
}

LoopbackServer::Handler Silent() {
  return [](ServerConnection& c) { c.WaitForStop(); };
}

// Sends a status line and then a header line every 100 ms until `stop`: no
// wait is ever long, but the head never ends.
LoopbackServer::Handler Trickle(std::shared_ptr<std::atomic<bool>> stop) {
  return [stop](ServerConnection& c) {
    c.ReadRequest();
    c.Send("HTTP/1.0 200 OK\r\n");
    for (int i = 0; i < 600 && !*stop; ++i) {
      c.Send("X-Slow: 1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
}

TEST(Timeouts, SilentOrTricklingServersAndProxiesEndOpenAsTimedOut) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  LoopbackServer silent(Silent());
  LoopbackServer trickle(Trickle(stop));
  ProxySettings socks = MakeProxy(kProxySocks5, silent.port());
  ProxySettings cern = MakeProxy(kProxyCern, silent.port());
  struct Case {
    const char* what;
    std::string url;
    const ProxySettings* proxy;
  };
  const Case cases[] = {
      {"a server that never answers", silent.Url("/"), nullptr},
      {"a server that trickles header lines", trickle.Url("/"), nullptr},
      {"a TLS handshake never answered", "https://127.0.0.1:" + std::to_string(silent.port()) + "/",
       nullptr},
      {"a silent SOCKS 5 proxy", "http://h/", &socks},
      {"a silent CERN proxy", "http://h/", &cern},
      {"a CONNECT never answered", "https://h/", &cern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHttpURL page;
    page.SetTimeouts(OneSecond());
    EXPECT_TRUE(page.SetURL(c.url, false).ok());
    const auto start = Clock::now();
    EXPECT_FALSE(page.Open(test::kTestUserAgent, nullptr, nullptr, c.proxy));
    EXPECT_LT(Clock::now() - start, kHangGuard);
    EXPECT_EQ(page.GetFailure(), OpenFailure::kTimedOut);
    EXPECT_TRUE(page.TimedOut());
    EXPECT_FALSE(page.IsConnected());
  }
  *stop = true;
}

TEST(Timeouts, ZeroMeansNoTimeOutAndABodyFallingSilentTimesOut) {
  LoopbackServer server([](ServerConnection& c) {
    c.ReadRequest();
    c.Send(HttpResponse("HTTP/1.0 200 OK", "", "", false) + "part");
    c.WaitForStop();
  });
  CHttpURL page;
  page.SetTimeouts(OneSecond());
  EXPECT_TRUE(page.SetURL(server.Url(), false).ok());
  ASSERT_TRUE(page.Open(test::kTestUserAgent, nullptr, nullptr, nullptr));
  const auto start = Clock::now();
  EXPECT_EQ(ReadBody(page), "part");
  EXPECT_LT(Clock::now() - start, kHangGuard);
  EXPECT_EQ(page.GetReadFailure(), ReadFailure::kTimedOut);
  EXPECT_TRUE(page.TimedOut());

  // Without a read time-out the same body waits until cancelled.
  ProgramOptions none;
  none.readTimeoutSeconds = 0;
  page.Close();
  page.SetTimeouts(none);
  EXPECT_TRUE(page.SetURL(server.Url(), false).ok());
  ASSERT_TRUE(page.Open(test::kTestUserAgent, nullptr, nullptr, nullptr));
  char buffer[16];
  ASSERT_EQ(page.Read(buffer, sizeof buffer), 4);
  std::thread canceller([&page] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    page.Cancel();
  });
  EXPECT_EQ(page.Read(buffer, sizeof buffer), 0);
  canceller.join();
  EXPECT_EQ(page.GetReadFailure(), ReadFailure::kCancelled);
  EXPECT_FALSE(page.TimedOut());
}

TEST(HeadBounds, TooManyLinesOrTooManyBytesFailOpen) {
  std::string manyLines = "HTTP/1.0 200 OK\r\n";
  for (size_t i = 0; i < kMaxHeadLines; ++i) manyLines += "X: 1\r\n";
  const std::string endlessLine = "HTTP/1.0 200 OK\r\nX: " + std::string(kMaxHeadBytes, 'x');
  for (const std::string& answer : {manyLines + "\r\nbody", endlessLine}) {
    LoopbackServer server(Answer(answer));
    CHttpURL page;
    bool opened = true;
    EXPECT_EQ(Fetch(page, server.Url(), nullptr, &opened), "");
    EXPECT_FALSE(opened);
    EXPECT_EQ(page.GetFailure(), OpenFailure::kHeadTooLarge);
    EXPECT_NE(page.GetFailureText().find("head"), std::string::npos);
  }
  // Just inside both bounds is still an answer.
  std::string fits = "HTTP/1.0 200 OK\r\n";
  for (size_t i = 0; i + 2 < kMaxHeadLines; ++i) fits += "X: 1\r\n";
  LoopbackServer server(Answer(fits + "\r\nbody"));
  CHttpURL page;
  EXPECT_EQ(Fetch(page, server.Url(), nullptr), "body");
}

// Interim answers before the real one are skipped, however many fit the
// head's bounds; the real head is the one reported, its body the body.
TEST(HeadBounds, InterimAnswersArePassedOverToTheFinalOne) {
  const std::string interim =
      "HTTP/1.1 100 Continue\r\n\r\n"
      "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
  LoopbackServer server(Answer(interim + HttpResponse("HTTP/1.1 200 OK", "", "real body")));
  CHttpURL page;
  EXPECT_EQ(Fetch(page, server.Url(), nullptr), "real body");
  EXPECT_EQ(page.GetStatus(), 200);
  EXPECT_EQ(page.GetHead().find("103"), std::string::npos);

  std::string endless;
  for (size_t i = 0; i < kMaxHeadLines; ++i) endless += "HTTP/1.1 103 Early Hints\r\n\r\n";
  LoopbackServer hostile(Answer(endless));
  bool opened = true;
  Fetch(page, hostile.Url(), nullptr, &opened);
  EXPECT_FALSE(opened);
  EXPECT_EQ(page.GetFailure(), OpenFailure::kHeadTooLarge);
}

TEST(Body, ShortOfItsContentLengthIsCutNotComplete) {
  LoopbackServer cut(Answer(HttpResponse("HTTP/1.0 200 OK", "Content-Length: 10\r\n", "", false) +
                            "1234"));
  LoopbackServer whole(Answer(HttpResponse("HTTP/1.0 200 OK", "", "1234567890")));
  LoopbackServer noLength(Answer(HttpResponse("HTTP/1.0 200 OK", "", "to the end", false)));
  CHttpURL page;
  EXPECT_EQ(Fetch(page, cut.Url(), nullptr), "1234");
  EXPECT_EQ(page.GetReadFailure(), ReadFailure::kTruncated);
  EXPECT_EQ(Fetch(page, whole.Url(), nullptr), "1234567890");
  EXPECT_EQ(page.GetReadFailure(), ReadFailure::kNone);
  EXPECT_EQ(Fetch(page, noLength.Url(), nullptr), "to the end");
  EXPECT_EQ(page.GetReadFailure(), ReadFailure::kNone);
}

TEST(NoAnswer, CloseResetAndGarbageLeaveNoStatusLine) {
  LoopbackServer closes(Answer(""));
  LoopbackServer garbage(Answer("hello there\n"));
  LoopbackServer http(Answer(HttpResponse("HTTP/1.0 404 Not Found", "", "")));
  CHttpURL page;
  bool opened = false;
  Fetch(page, closes.Url(), nullptr, &opened);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(page.HasStatusLine());
  EXPECT_FALSE(page.HeadFailed());
  EXPECT_EQ(page.GetHead(), "");

  Fetch(page, garbage.Url(), nullptr, &opened);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(page.HasStatusLine());
  EXPECT_EQ(page.GetHead(), "hello there\n");

  {
    ResettingServer resets;
    Fetch(page, resets.Url(), nullptr, &opened);
    EXPECT_FALSE(page.HasStatusLine());
    EXPECT_TRUE(page.HeadFailed());
  }

  Fetch(page, http.Url(), nullptr, &opened);
  EXPECT_TRUE(page.HasStatusLine());
  EXPECT_EQ(page.GetStatus(), 404);
}

TEST(NotHttp, FtpLinksAndRedirectsAreNotFetchedOverHttp) {
  LoopbackServer proxyServer(Answer(HttpResponse("HTTP/1.0 200 OK", "", "from the proxy")));
  ProxySettings cern = MakeProxy(kProxyCern, proxyServer.port());
  CHttpURL page;
  bool opened = true;
  EXPECT_EQ(Fetch(page, "ftp://user:secret@files.example/pub", &cern, &opened), "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(page.GetFailure(), OpenFailure::kNotHttp);
  EXPECT_EQ(proxyServer.ConnectionCount(), 0u) << "the credentials never reach the proxy";

  LoopbackServer redirects(Answer(HttpResponse(
      "HTTP/1.0 302 Found",
      "Location: ftp://user:secret@127.0.0.1:" + std::to_string(proxyServer.port()) + "/\r\n", "")));
  EXPECT_EQ(Fetch(page, redirects.Url(), nullptr, &opened), "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(page.GetFailure(), OpenFailure::kNotHttp);
  EXPECT_EQ(proxyServer.ConnectionCount(), 0u);
}

TEST(ProxyPort, AboveTheTcpRangeIsNotWrappedToAnotherPort) {
  LoopbackServer proxyServer(Answer(HttpResponse("HTTP/1.0 200 OK", "", "wrong port")));
  ProxySettings cern = MakeProxy(kProxyCern, proxyServer.port() + 65536);
  CHttpURL page;
  bool opened = true;
  EXPECT_EQ(Fetch(page, "http://h/", &cern, &opened), "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(page.GetFailure(), OpenFailure::kConnect);
  EXPECT_EQ(proxyServer.ConnectionCount(), 0u);
}

TEST(CernProxy, A407ToAPlainRequestIsAProxyFailure) {
  LoopbackServer proxyServer(Answer(HttpResponse("HTTP/1.0 407 Proxy Authentication Required",
                                                 "Proxy-Authenticate: Basic realm=\"p\"\r\n",
                                                 "<a href=\"http://ad.example/\">x</a>")));
  ProxySettings cern = MakeProxy(kProxyCern, proxyServer.port());
  CHttpURL page;
  bool opened = true;
  EXPECT_EQ(Fetch(page, "http://h/", &cern, &opened), "");
  EXPECT_FALSE(opened);
  EXPECT_EQ(page.GetFailure(), OpenFailure::kProxy);
  EXPECT_NE(page.GetFailureText().find("407"), std::string::npos);

  // From a server reached directly, a 407 is just an answer.
  EXPECT_NE(Fetch(page, proxyServer.Url(), nullptr, &opened), "");
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace trovelane
