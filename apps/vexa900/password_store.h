#pragma once
// The remembered login password in the settings file: AES-GCM under a per-user key file (mode
// 0600) in the program's settings folder, written as "gcm1:" and base64 of nonce, tag and text.
#include <optional>
#include <string>

// The protected form; empty when no key can be had (the caller then stores nothing).
std::optional<std::string> password_protect(const std::string& program, const std::string& plain);
// A marked value unprotected; an unmarked (older, plain) value as it is; none when a marked value
// does not unprotect.
std::optional<std::string> password_unprotect(const std::string& program, const std::string& stored);
