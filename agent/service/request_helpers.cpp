// The three ways a request's answer is read: strict for an object, strict for
// success alone, and fire and forget.

#include "agent/service/server_client.h"

namespace orbitkeeper {

std::optional<Json> ServerClient::reply_object(const Endpoint& endpoint,
                                               const ServiceReply& reply) const {
  if (!reply.ok() || !reply.json || !reply.json->is_object()) {
    log_line(endpoint.failure + reply.describe());
    return std::nullopt;
  }
  return reply.json;
}

std::optional<Json> ServerClient::send_for_object(const Endpoint& endpoint,
                                                  const std::optional<Json>& body,
                                                  const std::string& identifier) {
  return reply_object(endpoint, send(endpoint, body, identifier));
}

bool ServerClient::send_for_success(const Endpoint& endpoint, const std::optional<Json>& body,
                                    const std::string& identifier) {
  ServiceReply reply = send(endpoint, body, identifier);
  if (!reply.ok()) {
    log_line(endpoint.failure + reply.describe());
    return false;
  }
  return true;
}

void ServerClient::send_and_forget(const Endpoint& endpoint, const Json& body,
                                   const std::string& failure) {
  // The answer is not read at all: only a request that never got one is worth a line.
  ServiceReply reply = send(endpoint, body);
  if (!reply.answered()) log_line(failure + reply.failure);
}

}  // namespace orbitkeeper
