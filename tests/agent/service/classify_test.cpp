#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <vips/vips8>

#include "agent/sensing/image_ops.h"
#include "agent/service/downscale.h"
#include "tests/support/client_fixture.h"

namespace orbitkeeper {
namespace {

const char* CLEAN_MODEL_REPLY = R"({"status": "CLEAN", "model": "m1", "textVocabEpoch": "e1"})";
const char* MARKER_12 = "[Orbitkeeper: 12 lines already judged safe under these rules, omitted]";

std::string base64_decode(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t padding = text.size() - text.find_last_not_of('=') - 1;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

std::vector<std::string> keys_of(const Json& body) {
  std::vector<std::string> keys;
  for (const auto& item : body.items()) keys.push_back(item.key());
  return keys;
}

// A frame with some detail, so the JPEG is a real picture.
Image gradient(int width, int height) {
  Image image = Image::black(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels[image.offset(x, y)] = static_cast<std::uint8_t>(x);
      image.pixels[image.offset(x, y) + 1] = static_cast<std::uint8_t>(y);
    }
  }
  return image;
}

using ClassifyTest = testing::ClientTest;

TEST_F(ClassifyTest, TriageBodyCarriesTheContextAndItsNulls) {
  service.script("/classify", {{200, R"({"status": "AI_DETECT", "id": "log-1"})"}});
  ClassifyContext hit{"Firefox", "News — Firefox", "news.example", "Gambling", "casino",
                      "the casino near"};
  auto reply = client->classify_text("Top story\ncasino tonight", hit);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->id, "log-1");
  auto request = last("/classify");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers["Authorization"], "Bearer tok-1");
  EXPECT_EQ(request.headers["X-Device-Id"], client->device.device_id);
  Json body = request.json();
  EXPECT_EQ(keys_of(body), (std::vector<std::string>{"kind", "text", "app", "windowTitle", "site",
                                                     "keyword", "rule", "keywordContext"}));
  EXPECT_EQ(body["kind"], "text");
  EXPECT_EQ(body["text"], "Top story\ncasino tonight");
  EXPECT_EQ(body["windowTitle"], "News — Firefox");
  EXPECT_EQ(body["rule"], "Gambling");

  client->classify_text("[no text]");
  body = last("/classify").json();
  EXPECT_EQ(body["text"], "[no text]");
  for (const char* key : {"keyword", "rule", "keywordContext"}) {
    ASSERT_TRUE(body.contains(key)) << key;
    EXPECT_TRUE(body[key].is_null()) << key;
  }
  EXPECT_EQ(body["app"], "");
}

TEST_F(ClassifyTest, TriageTextIsCompactedAndThinned) {
  service.script("/classify", {{200, CLEAN_MODEL_REPLY}});
  std::string words;
  while (words.size() < 30000) words += "word" + std::to_string(words.size()) + " ";
  client->classify_text(words);
  std::string sent = last("/classify").json()["text"];
  EXPECT_LE(sent.size(), static_cast<std::size_t>(SCREEN_TEXT_MAX_CHARS - VOCAB_MARKER_ROOM));
  EXPECT_GT(sent.size(), 19000u);

  std::vector<std::string> known;
  std::string text = "Inbox\nCompose\nSettings\n";
  for (int i = 0; i < 12; ++i) {
    known.push_back("mail folder entry " + std::to_string(i) + std::string(40, '.'));
    text += known.back() + "\n";
  }
  std::vector<std::string> hashes;
  for (const auto& line : known) hashes.push_back(line_hash(line));
  client->line_vocab.learn("e1", vocab_bucket("Mail", ""), hashes);
  client->classify_text(text + "A new message", {"Mail", "", ""});
  EXPECT_EQ(last("/classify").json()["text"],
            std::string("Inbox\nCompose\nSettings\nA new message\n") + MARKER_12);
  EXPECT_EQ(logs.count("text triage: 12 known-clean lines withheld"), 1);
}

TEST_F(ClassifyTest, AFailedTriageTeachesNothing) {
  const std::pair<testing::ScriptedService::Answer, std::string> failures[] = {
      {{500, CLEAN_MODEL_REPLY}, "text classify request failed: HTTP 500"},
      {{200, "<html>"}, "text classify request failed: reply is not JSON"},
  };
  for (const auto& [answer, line] : failures) {
    service.script("/classify", {answer});
    EXPECT_FALSE(client->classify_text("some text\nmore text"));
    EXPECT_EQ(logs.count(line), 1) << line;
    EXPECT_FALSE(client->line_vocab.epoch);
    EXPECT_EQ(client->line_vocab.total_hashes(), 0u);
  }
  EXPECT_FALSE(unreachable_client()->classify_text("text"));
  EXPECT_EQ(logs.count_containing("text classify request failed: "), 3);
}

TEST_F(ClassifyTest, WhatAReplyTeaches) {
  const std::string bucket = vocab_bucket("Editor", "");
  const std::vector<std::string> sent = {line_hash("line one"), line_hash("line two")};
  struct Case {
    const char* name;
    std::optional<std::string> stored_epoch;  // also the prepared epoch
    std::string reply;
    std::optional<std::string> epoch_after;
    std::size_t hashes_after;
    bool reset_logged;
  } cases[] = {
      {"fresh store learns at once", std::nullopt, CLEAN_MODEL_REPLY, "e1", 2, false},
      {"clean without model", "e1", R"({"status": "CLEAN", "textVocabEpoch": "e1"})", "e1", 1,
       false},
      {"clean with empty model", "e1", R"({"status": "CLEAN", "model": "", "textVocabEpoch": "e1"})",
       "e1", 1, false},
      {"not clean", "e1", R"({"status": "AI_DETECT", "model": "m", "textVocabEpoch": "e1"})", "e1",
       1, false},
      {"no epoch in reply", "e1", R"({"status": "CLEAN", "model": "m"})", "e1", 1, false},
      {"clean under the same epoch", "e1", CLEAN_MODEL_REPLY, "e1", 3, false},
      {"new epoch empties and teaches nothing", "e0", CLEAN_MODEL_REPLY, "e1", 0, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(line_vocab_path());
    logs.clear();
    LineVocabulary& vocab = client->line_vocab;
    vocab.epoch.reset();
    vocab.buckets.clear();
    if (c.stored_epoch) {
      vocab.sync_epoch(c.stored_epoch);
      vocab.learn(c.stored_epoch, bucket, {line_hash("already known")});
    }
    client->_learn_clean_lines(decode_verdict(*parse_json(c.reply)), c.stored_epoch, bucket, sent);
    EXPECT_EQ(vocab.epoch, c.epoch_after) << c.name;
    EXPECT_EQ(vocab.total_hashes(), c.hashes_after) << c.name;
    EXPECT_EQ(logs.count("rules changed — line vocabulary reset"), c.reset_logged ? 1 : 0)
        << c.name;
  }
}

TEST_F(ClassifyTest, VisualRequestSendsTheDownscaledJpeg) {
  service.script("/classify", {{200, R"({"status": "AI_DETECT", "via": "image"})"}});
  ClassifyContext context{"Firefox", "Casino", "casino.example", std::nullopt, "casino", "a casino"};
  const Image strip = gradient(3840, 1080);
  auto reply = client->classify(ServiceFrame(strip, client->cfg, 2, 45), context, "casino tonight",
                                "permit-1");
  ASSERT_TRUE(reply);
  Json body = last("/classify").json();
  EXPECT_EQ(keys_of(body),
            (std::vector<std::string>{"image_base64", "app", "windowTitle", "site", "keyword", "rule",
                                      "keywordContext", "visionPermit", "text"}));
  EXPECT_EQ(body["visionPermit"], "permit-1");
  EXPECT_EQ(body["text"], "casino tonight");
  EXPECT_TRUE(body["rule"].is_null());

  const std::string encoded = body["image_base64"];
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(encoded.size() % 4, 0u);
  const std::string jpeg = base64_decode(encoded);
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  ensure_vips_started();
  vips::VImage decoded = vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
  EXPECT_EQ(decoded.width(), 1536);
  EXPECT_EQ(decoded.height(), 432);

  // Without a permit or screen text neither key is sent; "[no text]" is text.
  const Image small = gradient(640, 360);
  client->classify(ServiceFrame(small, client->cfg, 1, 45));
  body = last("/classify").json();
  EXPECT_FALSE(body.contains("visionPermit"));
  EXPECT_FALSE(body.contains("text"));
  EXPECT_FALSE(body.contains("kind"));
  client->classify(ServiceFrame(small, client->cfg, 1, 45), {}, "[no text]");
  EXPECT_EQ(last("/classify").json()["text"], "[no text]");
}

TEST(ServiceFrameTest, EncodedOnceThenShared) {
  Image image = gradient(640, 360);
  const ServiceFrame frame(image, default_settings(), 1, 45);
  const std::string first = frame.base64();
  image = Image::black(640, 360);  // a second encoding would show this
  EXPECT_EQ(frame.base64(), first);
  EXPECT_NE(ServiceFrame(image, default_settings(), 1, 45).base64(), first);
}

TEST_F(ClassifyTest, VisualRequestFailuresAreNull) {
  const std::size_t before = service.requests("/classify").size();
  const Image nothing;
  EXPECT_FALSE(client->classify(ServiceFrame(nothing, client->cfg, 1, 45)));
  EXPECT_EQ(service.requests("/classify").size(), before);
  service.script("/classify", {{403, R"({"error": "permit spent"})"}});
  const Image square = gradient(64, 64);
  EXPECT_FALSE(client->classify(ServiceFrame(square, client->cfg, 1, 45), {}, std::nullopt,
                                "permit-1"));
  EXPECT_EQ(logs.count("classify request failed: HTTP 403"), 1);
  auto offline = unreachable_client();
  EXPECT_FALSE(offline->classify(ServiceFrame(square, offline->cfg, 1, 45)));
  EXPECT_EQ(logs.count_containing("classify request failed: "), 3);
}

TEST(Downscale, SizesForTheClassifier) {
  struct Case {
    ImageSize frame;
    int screens;
    int max_height;  // 0: not set
    ImageSize sent;
  } cases[] = {
      {{3840, 1080}, 2, 0, {1536, 432}},    // two displays, defaults
      {{1280, 720}, 1, 0, {1280, 720}},     // fits already
      {{1536, 2000}, 1, 0, {1536, 2000}},   // only the width is capped
      {{3840, 1080}, 2, 720, {2804, 788}},  // area budget 1536 × 720 × 2
      {{2000, 1000}, 2, 720, {2000, 1000}}, // within the budget
      {{1920, 1080}, 1, 720, {1280, 720}},  // one display fitted into the box
      {{1000, 1000}, 1, 720, {720, 720}},
      {{100000, 1}, 1, 0, {1536, 1}},       // never below one pixel
      {{20000000, 1}, 2, 720, {6651075, 1}},
      {{4000, 1000}, 1, 720, {1536, 384}},
  };
  for (const auto& c : cases) {
    ImageSize got = classifier_size(c.frame, c.screens, 1536, c.max_height);
    EXPECT_EQ(got, c.sent) << c.frame.width << "x" << c.frame.height << " screens " << c.screens
                           << " H " << c.max_height << " -> " << got.width << "x" << got.height;
  }
}

TEST(Downscale, ResamplesWithTheSettings) {
  Settings cfg = default_settings();
  Image small = gradient(1280, 720);
  EXPECT_EQ(downscale_for_classifier(small, cfg, 1), small);
  Image strip = downscale_for_classifier(gradient(3840, 1080), cfg, 2);
  EXPECT_EQ(strip.width, 1536);
  EXPECT_EQ(strip.height, 432);
  cfg["classify_max_height"] = 720;
  Image budgeted = downscale_for_classifier(gradient(3840, 1080), cfg, 2);
  EXPECT_EQ(budgeted.width, 2804);
  EXPECT_EQ(budgeted.height, 788);
}

}  // namespace
}  // namespace orbitkeeper
