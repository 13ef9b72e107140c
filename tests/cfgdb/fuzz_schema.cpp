// Schema text from outside: any bytes must load or fail cleanly, and whatever loaded
// must dump.
#include <cstddef>
#include <cstdint>

#include "cfgdb/cfgdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cfgdb_set_debug(false);
    cfgdb_t db;
    db.create("fuzz");
    orvane::eio_mem in;
    if (!in.load(data, size))
        return 0;
    db.init("fuzz", "fuzz.schema", &in);
    orvane::eio_mem out;
    db.dump("fuzz", "", &out, true);
    db.dump("fuzz", "", &out, false);
    db.dumpschema("fuzz", "", &out);
    cfgdb_last_error();
    return 0;
}
