#include "agent/service/classify.h"

#include <exception>

#include "agent/service/nullable.h"
#include "agent/service/server_client.h"

namespace orbitkeeper {

namespace {

// The context keys, sent even when null, in the order both requests use.
void add_context(Json& body, const ClassifyContext& context) {
  body["app"] = context.app;
  body["windowTitle"] = context.title;
  body["site"] = context.site;
  body["keyword"] = nullable(context.keyword);
  body["rule"] = nullable(context.rule);
  body["keywordContext"] = nullable(context.keyword_context);
}

}  // namespace

std::optional<Verdict> ServerClient::classify_text(const std::string& text,
                                                   const ClassifyContext& context) {
  try {
    // The epoch is noted before the request, so lines prepared under old
    // rules are never learned under new ones.
    const std::optional<std::string> prepared_epoch = line_vocab.epoch;
    const std::string bucket = vocab_bucket(context.app, context.site);
    PreparedText prepared = line_vocab.prepare(compacted(text, VOCAB_MARKER_ROOM), bucket);

    Json body = Json::object();
    body["kind"] = "text";
    body["text"] = prepared.text;
    add_context(body, context);

    std::optional<Json> reply = send_for_object(endpoints::CLASSIFY_TEXT, body);
    if (!reply) return std::nullopt;
    Verdict verdict = decode_verdict(*reply);
    if (prepared.withheld > 0) {
      log_line("text triage: " + std::to_string(prepared.withheld) +
               " known-clean lines withheld");
    }
    _learn_clean_lines(verdict, prepared_epoch, bucket, prepared.sent_hashes);
    return verdict;
  } catch (const std::exception& e) {
    log_line(std::string(endpoints::CLASSIFY_TEXT.failure) + e.what());
    return std::nullopt;
  }
}

std::optional<Verdict> ServerClient::classify(const ServiceFrame& frame,
                                              const ClassifyContext& context,
                                              const std::optional<std::string>& screen_text,
                                              const std::optional<std::string>& vision_permit) {
  try {
    Json body = Json::object();
    body["image_base64"] = frame.base64();
    add_context(body, context);
    if (vision_permit) body["visionPermit"] = *vision_permit;
    if (screen_text) {
      std::string sent = compacted(*screen_text, 0);
      if (!sent.empty()) body["text"] = std::move(sent);
    }

    std::optional<Json> reply = send_for_object(endpoints::CLASSIFY_IMAGE, body);
    if (!reply) return std::nullopt;
    return decode_verdict(*reply);
  } catch (const std::exception& e) {
    log_line(std::string(endpoints::CLASSIFY_IMAGE.failure) + e.what());
    return std::nullopt;
  }
}

std::string ServerClient::compacted(const std::string& text, int reserve) const {
  return compact_text_ ? compact_text_(text, reserve) : text;
}

void ServerClient::_learn_clean_lines(const Verdict& reply,
                                      const std::optional<std::string>& prepared_epoch,
                                      const std::string& bucket,
                                      const std::vector<std::string>& sent_hashes) {
  const std::optional<std::string>& reply_epoch = reply.text_vocab_epoch;
  if (!reply_epoch || reply_epoch->empty()) return;
  if (reply_epoch != prepared_epoch) {
    line_vocab.sync_epoch(reply_epoch);
    // Text prepared under rules that have since changed teaches nothing; a
    // fresh store (no epoch yet) may learn from its first reply.
    if (prepared_epoch) return;
  }
  const std::optional<std::string>& model = reply.model;
  if (!sent_hashes.empty() && reply.status == "CLEAN" && model && !model->empty()) {
    line_vocab.learn(reply_epoch, bucket, sent_hashes);
  }
}

}  // namespace orbitkeeper
