// KEY='value' text from outside over a fixed schema: a restore must take it or refuse
// it whole, and what it took must survive its own dump and restore unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cfgdb/cfgdb.h"

namespace {

const char schema_text[] =
    "ENUMDEF;Mode.AP;DC;DC;DC;DC;\n"
    "ENUMDEF;Mode.STA;DC;DC;DC;DC;\n"
    "VARDEF;mode;Mode;DC;DC;AP;\n"
    "VARDEF;a;INT;0;10;5;\n"
    "VARDEF;b;DISPLAYSTR;0;0;;\n"
    "VARDEF;mac;OCTETSTR;6;6;00:00:00:00:00:00;\n"
    "VARDEF;ip;IP4ADDR;0;0;;\n"
    "VARDEF;ssid;SSIDSTR;0;0;T::x;\n"
    "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n"
    "LISTDEF;routes_metric;INT;0;100;1;\n"
    "LISTDEF;wlan0_acl_note;SSIDSTR;0;0;T::n;\n";
// sizeof counts the literal's terminating zero, which must not become part of the schema text.
const eio_resource_t schema_resource = {reinterpret_cast<const unsigned char*>(schema_text),
                                        sizeof(schema_text) - 1};

std::string dump_of(cfgdb_t& db)
{
    orvane::eio_mem out;
    if (!db.dump("fuzz", "", &out, false))
        std::abort();
    const unsigned char* p = out.data();
    // An empty stream may have no buffer, and a std::string must not be built from a null pointer.
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(out.size())) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cfgdb_set_debug(false);
    eio_resource_add("fuzz/kv.schema", &schema_resource);
    // A new database for each input keeps one run's values out of the next, so a failing input can
    // be replayed alone.
    cfgdb_t db;
    db.create("fuzz");
    if (!db.init("fuzz", "mem:fuzz/kv.schema"))
        std::abort();
    const std::string before = dump_of(db);
    orvane::eio_mem in;
    // Input that can't be loaded says nothing about restore, so the run ends without a finding.
    if (!in.load(data, size))
        return 0;
    if (!db.restore("fuzz", "", &in)) {
        // A refused restore must leave no partial change: if a valid line came before the bad one,
        // its value must not show in the dump.
        if (dump_of(db) != before)
            std::abort();
        return 0;
    }
    // The comparison is dump against dump, not against the input, since accepted text may be laid
    // out differently from what a dump writes.
    const std::string once = dump_of(db);
    orvane::eio_mem again;
    again.load(once);
    if (!db.restore("fuzz", "", &again) || dump_of(db) != once)
        std::abort();
    cfgdb_last_error();
    return 0;
}
