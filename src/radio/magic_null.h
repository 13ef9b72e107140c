#pragma once
// The sentinel text for a missing value, shared by every module of the suite.
#include <string>

inline const std::string MAGIC_NULL = "__MAGIC_NULL__";
