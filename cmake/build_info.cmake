# Writes build_info.cpp with the build stamp (YYYYMMDDhhmmss) and the 40-digit source revision.
# The file is rewritten only when the revision changes, so a rebuild does not relink every program.
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
  OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
if(NOT _rc EQUAL 0 OR NOT _rev MATCHES "^[0-9a-f]+$")
  set(_rev "0000000000000000000000000000000000000000")
endif()
set(_old_rev "")
if(EXISTS "${OUTPUT}")
  file(STRINGS "${OUTPUT}" _line REGEX "kRevision\\[\\] = ")
  # The quoted value: a bare hex pattern would match the "a" of "static" first.
  if(_line MATCHES "kRevision\\[\\] = \"([0-9a-f]+)\"")
    set(_old_rev "${CMAKE_MATCH_1}")
  endif()
endif()
if(_old_rev STREQUAL _rev)
  return()
endif()
string(TIMESTAMP _stamp "%Y%m%d%H%M%S")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time; do not edit.
#include \"common/build_info.h\"

namespace orvane {
static const char kStamp[] = \"${_stamp}\";
static const char kRevision[] = \"${_rev}\";
const char* build_stamp() { return kStamp; }
const char* git_revision() { return kRevision; }
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
