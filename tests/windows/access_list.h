/*
 * Reads a file's discretionary access list back through the Windows security API and checks it
 * against two expected trustees. sid_text gives a SID's string form, current_user_sid takes the
 * user SID from this process's token, and expect_owner_and_system_only gathers the SID text of
 * every entry, sorts it beside the expected pair and compares the two, after checking that the
 * list is protected from inheritance.
 */
#pragma once
// Reading a file's access list back, for the tests of owner-only files.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orbitkeeper::testing {

// Returns an empty string when the conversion fails; otherwise the system-allocated text is copied
// out and then released with LocalFree.
inline std::string sid_text(PSID sid) {
  LPSTR text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return {};
  std::string result = text;
  ::LocalFree(text);
  return result;
}

inline std::string current_user_sid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<unsigned char> buffer(512);
  DWORD needed = 0;
  ::GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &needed);
  ::CloseHandle(token);
  return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

/// Expects the access list of path to allow exactly the current user and the
/// system account, and to inherit nothing from its folder.
inline void expect_owner_and_system_only(const std::filesystem::path& path) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &list, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS))
      << path;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  // SE_DACL_PROTECTED set in the descriptor's control bits means entries from the parent folder
  // are not inherited.
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << path << " inherits from its folder";
  std::vector<std::string> trustees;
  // A null list leaves trustees empty, so the final comparison fails.
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* entry = nullptr;
    if (!::GetAce(list, i, reinterpret_cast<void**>(&entry))) continue;
    EXPECT_EQ(entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << path;
    trustees.push_back(sid_text(&entry->SidStart));
  }
  ::LocalFree(descriptor);
  // S-1-5-18 is the well-known LocalSystem SID; sorting both sides makes the order of entries in
  // the list irrelevant.
  std::vector<std::string> expected = {current_user_sid(), "S-1-5-18"};
  std::sort(trustees.begin(), trustees.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(trustees, expected) << path;
}

}  // namespace orbitkeeper::testing
