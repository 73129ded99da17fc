#pragma once
// What the request journal keeps of a request. Tests read the journal to see
// what a client sent, so it keeps the shape of every body, but never a
// secret: passwords, tokens and the Authorization header are replaced by a
// marker, and images by a marker with their length. A body that does not
// parse (or nests too deep to parse safely) is kept only as its length.

#include <httplib.h>

#include <string_view>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

/// The journal entry of a request and its answer (seq is set by the journal).
RecordedRequest record_of(const httplib::Request& req, const httplib::Response& res, double at);

/// The body as the journal keeps it (see above).
Json journal_body(std::string_view body);

}  // namespace orbitkeeper::devserver
