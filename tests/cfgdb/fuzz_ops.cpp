// Random sequences of operations run against a database ("a") and against a copy of it
// taken before the sequence ("b"): both must answer alike and dump alike, a copy taken
// on the way ("snap") must keep the dump it had, and a fresh database restored from the
// dump must dump the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cfgdb/cfgdb.h"

namespace {

// Variables of every type and three tables, one of them with a two-part name.
const char schema_text[] =
    "ENUMDEF;Band.A;DC;DC;DC;DC;\n"
    "ENUMDEF;Band.G;DC;DC;DC;DC;\n"
    "ENUMDEF;Mode.AP;DC;DC;DC;DC;\n"
    "ENUMDEF;Mode.STA;DC;DC;DC;DC;\n"
    "VARDEF;mode;Mode;DC;DC;AP;\n"
    "VARDEF;a;INT;0;10;5;\n"
    "VARDEF;b;DISPLAYSTR;1;8;x;\n"
    "VARDEF;mac;OCTETSTR;6;6;00:00:00:00:00:00;\n"
    "LISTDEF;radios_band;Band;DC;DC;G;\n"
    "VARDEF;ip;IP4ADDR;0;0;;\n"
    "LISTDEF;routes_gw;IP4ADDR;0;0;0.0.0.0;\n"
    "VARDEF;ssid;SSIDSTR;0;0;T::x;\n"
    "LISTDEF;wlan0_acl_note;SSIDSTR;0;0;T::n;\n"
    "LISTDEF;routes_metric;INT;0;100;1;\n";
const char* const schema_name = "mem:fuzz/ops.schema";

const char* const keys[] = {"mode",        "a",           "b",           "mac",
                            "ip",          "ssid",        "schema",      "routes_0_gw",
                            "routes_1_metric", "routes_3_gw", "radios_1_band", "wlan0_acl_0_note",
                            "wlan0_acl_2_note", "routes_x_gw", "nothing"};
const char* const values[] = {"AP", "STA", "A", "3", "11", "", "00:11:22:33:44:55", "10.0.0.1", "T::y", "H::0a0b",
                              "x'y\\z", "300.1.1.1", "-1"};
const char* const tables[] = {"routes", "radios", "wlan0_acl", "nothing"};
const char* const columns[] = {"gw", "metric", "band", "note", "x"};

class reader {
public:
    reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N])
    {
        return list[byte() % N];
    }
    // A word from the list or, now and then, a few bytes of the input itself.
    template <std::size_t N>
    std::string word(const char* const (&list)[N])
    {
        if (byte() % 8 != 0)
            return pick(list);
        std::string raw;
        for (unsigned n = byte() % 12; n > 0 && more(); --n)
            raw += static_cast<char>(byte());
        return raw;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string dump_of(cfgdb_t& db, const std::string& name, bool all)
{
    orvane::eio_mem out;
    if (!db.dump(name, "", &out, all))
        std::abort();
    const unsigned char* p = out.data();
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(out.size())) : std::string();
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// One operation on `name`; its result (and any text it hands back) as a string.
std::string run(cfgdb_t& db, const std::string& name, unsigned op, reader& in, const std::string& text_in)
{
    const std::string key = in.word(keys);
    const std::string value = in.word(values);
    const std::string table = in.word(tables);
    const std::string column = in.word(columns);
    std::string out;
    std::int32_t n = -1;
    bool ok = false;
    switch (op % 16) {
    case 0: ok = db.set(name, key, value); break;
    case 1: ok = db.reset(name, key); break;
    case 2: ok = db.addrow(name, table + "_" + std::to_string(in.byte() % 6)); break;
    case 3: ok = db.delrow(name, table + "_" + std::to_string(in.byte() % 6)); break;
    case 4: ok = db.deltable(name, table); break;
    case 5: ok = db.settable(name, table, column, value + "," + value); break;
    case 6: ok = db.setlist(name, table, column, value + ";" + value + ";" + value, ";"); break;
    case 7: ok = db.getlist(name, table, column, "|", out); break;
    case 8: ok = db.getcsv(name, table, column, out); break;
    case 9: ok = db.setrow(name, table, std::to_string(in.byte() % 4), column + ",", value + ",", ","); break;
    case 10: ok = db.getrow(name, table, std::to_string(in.byte() % 4), "gw,metric,note", ",", out); break;
    case 11: ok = db.delfirstmatch(name, table, column, value); break;
    case 12: ok = db.getrownum(name, table, column, value, n); break;
    case 13: {
        orvane::eio_mem text;
        text.load(text_in);
        ok = db.restore(name, "", &text);
        break;
    }
    case 14: out = db.get(name, key); break;
    default: ok = db.validate(name, key, value); break;
    }
    return std::to_string(ok) + ":" + std::to_string(n) + ":" + out + ":" + cfgdb_last_error();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cfgdb_set_debug(false);
    static const eio_resource_t resource{reinterpret_cast<const unsigned char*>(schema_text), sizeof(schema_text) - 1};
    eio_resource_add("fuzz/ops.schema", &resource);
    reader in(data, size);
    cfgdb_t db;
    db.create("a");
    check(db.init("a", schema_name));
    check(db.copy("a", "b"));
    std::string snap_dump = dump_of(db, "a", true);
    check(db.copy("a", "snap"));
    for (int step = 0; step < 64 && in.more(); ++step) {
        const unsigned op = in.byte();
        if (op % 16 == 15 && in.byte() % 4 == 0) {
            // A new snapshot of "a", shared with it until one of them writes.
            check(db.copy("a", "snap"));
            snap_dump = dump_of(db, "a", true);
            continue;
        }
        // A restore takes the database's own dump or a few bytes of the input.
        std::string text = dump_of(db, "b", false);
        if (in.byte() % 2 == 0)
            text = in.word(values) + "='" + in.word(values) + "'\n" + in.word(keys) + "='" + in.word(values) + "'\n";
        reader again = in;
        const std::string ra = run(db, "a", op, in, text);
        const std::string rb = run(db, "b", op, again, text);
        check(ra == rb);
        check(db.compare("a", "b"));
        check(dump_of(db, "a", true) == dump_of(db, "b", true));
        check(dump_of(db, "snap", true) == snap_dump);
    }
    // A database rebuilt from the dump holds the same values.
    const std::string values_dump = dump_of(db, "a", false);
    orvane::eio_mem text;
    text.load(values_dump);
    db.create("fresh");
    check(db.init("fresh", schema_name));
    check(db.restore("fresh", "", &text));
    check(dump_of(db, "fresh", false) == values_dump);
    db.destroy("a");
    check(dump_of(db, "b", false) == values_dump);
    cfgdb_last_error();
    return 0;
}
