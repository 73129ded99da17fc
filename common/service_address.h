#pragma once
// The online service's addresses, kept in this one place.

namespace orbitkeeper {

/// The production service's API (HTTPS), the default `server_url`.
inline constexpr const char* PRODUCTION_SERVER_URL = "https://api.orbitkeeper.app";

/// The development service on this machine (`--dev`), plain HTTP on loopback.
inline constexpr const char* DEV_SERVER_URL = "http://127.0.0.1:4280";

/// The service's own web host: its dashboard and pages live under it.
inline constexpr const char* OWN_HOST = "orbitkeeper.app";

}  // namespace orbitkeeper
