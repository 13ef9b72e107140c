#pragma once
// Names of a radio's three configuration databases and of the key that holds its mode.
// "commited" is spelt as the stores and network files have always spelt it.

inline constexpr const char* CFG_DB_INRADIO = "inradio";
inline constexpr const char* CFG_DB_COMMITED = "commited";
inline constexpr const char* CFG_DB_ACTIVE = "active";
inline constexpr const char* CFG_KEY_AVS_MODE = "AVS_MODE";
