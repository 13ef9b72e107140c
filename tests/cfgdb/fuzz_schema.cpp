// Schema text from outside: any bytes must load or fail cleanly; whatever loaded must
// dump, and its own dump must restore to the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cfgdb/cfgdb.h"

namespace {

std::string text_of(orvane::eio_mem& m)
{
    const unsigned char* p = m.data();
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(m.size())) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The resource below points into this string's buffer, so both are static: the address handed
    // to the registration still refers to live objects after the call returns.
    static std::string schema;
    static eio_resource_t resource;
    cfgdb_set_debug(false);
    schema.assign(reinterpret_cast<const char*>(data), size);
    resource = {reinterpret_cast<const unsigned char*>(schema.data()), static_cast<std::uint32_t>(schema.size())};
    eio_resource_add("fuzz/input.schema", &resource);

    cfgdb_t db;
    db.create("fuzz");
    const bool loaded = db.init("fuzz", "mem:fuzz/input.schema");
    orvane::eio_mem all, values, decl;
    // These two dumps may fail after a bad load, so their results are ignored. The values dump has
    // to succeed even when init returned false.
    db.dump("fuzz", "", &all, true);
    db.dumpschema("fuzz", "", &decl);
    if (!db.dump("fuzz", "", &values, false))
        std::abort();
    if (loaded) {
        const std::string once = text_of(values);
        orvane::eio_mem again;
        again.load(once);
        orvane::eio_mem after;
        // After a good load the round trip must be exact: the restore succeeds and the second dump
        // equals the first byte for byte.
        if (!db.restore("fuzz", "", &again) || !db.dump("fuzz", "", &after, false) || text_of(after) != once)
            std::abort();
    }
    cfgdb_last_error();
    return 0;
}
