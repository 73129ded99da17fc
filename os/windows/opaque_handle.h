#pragma once
// The core keeps a Windows handle it holds for an adapter as an opaque
// std::intptr_t (HostsLock, UserFolder); -1, INVALID_HANDLE_VALUE, is none.

#include <windows.h>

#include <cstdint>

namespace orbitkeeper {

inline HANDLE as_handle(std::intptr_t held) { return reinterpret_cast<HANDLE>(held); }

inline std::intptr_t as_opaque(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace orbitkeeper
