// Builds radio databases the way the network manager does (schema, defaults, a full
// configuration, a dump) and reports databases per second on one core and the heap
// held by one radio's store of three databases, then the same for the stores of
// 1, 100 and 1,000 radios held at once, so the growth is seen.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cfgdb/cfgdb.h"
#include "cfgdb/schema_resources.h"

namespace {

// Has to stand before the two names below, which are built from it during start-up in order of
// definition.
const std::string mode = "AP_MASQ";
const std::string schema = "mem:res/schemas/k63a/" + mode + ".schema";
const std::string defaults = "mem:res/schemas/k63a/" + mode + ".defaults";

// Copies by size, so the buffer needs no terminator; a null buffer gives an empty string.
std::string text_of(orvane::eio_mem& m)
{
    const unsigned char* p = m.data();
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(m.size())) : std::string();
}

// Creates the database, sets it up from the schema, restores the defaults and then restores the
// given text on top. The order matters, as the later restore is meant to work on a database that
// already has its schema and defaults.
bool build(cfgdb_t& db, const std::string& name, const std::string& config)
{
    db.create(name);
    if (!db.init(name, schema) || !db.restore(name, defaults))
        return false;
    orvane::eio_mem in;
    in.load(config);
    return db.restore(name, "", &in);
}

// A configuration as a busy radio holds it: every variable plus filled lists.
std::string full_configuration()
{
    cfgdb_t db;
    db.create("x");
    if (!db.init("x", schema) || !db.restore("x", defaults))
        return {};
    for (int i = 0; i < 16; ++i)
        db.setrow("x", "routes", std::to_string(i), "device,network,netmask,gateway,",
                  "br0,10." + std::to_string(i) + ".0.0,255.255.0.0,172.16.8.254,", ",");
    // Starting at 10 keeps the last MAC octet at two digits, from 10 to 41.
    for (int i = 0; i < 32; ++i)
        db.set("x", "wlan0_acl_" + std::to_string(i) + "_mac", "00:11:22:33:44:" + std::to_string(10 + i));
    for (int i = 0; i < 4; ++i)
        db.set("x", "wlan0_repeater_peer_" + std::to_string(i) + "_mac", "00:aa:bb:cc:dd:0" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        db.set("x", "iptables_" + std::to_string(i) + "_rule", "-A FORWARD -s 10.0." + std::to_string(i) + ".0/24 -j ACCEPT");
    db.set("x", "ADMIN_HOSTNAME", "radio-42");
    orvane::eio_mem out;
    db.dump("x", "", &out, false);
    return text_of(out);
}

// Adds the bytes in use inside the malloc arenas to those in separately mapped blocks, since large
// allocations appear only in the second figure. Callers use the difference between two readings.
std::size_t heap_in_use()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// One radio's store as the network manager keeps it: "inradio" as read from the
// radio (its own host name), "commited" and "active" as copies.
bool build_store(cfgdb_t& store, const std::string& config, int radio)
{
    // The host name is set before the copies so that all three databases carry it; the chain stops
    // at the first step that fails.
    return build(store, "inradio", config) && store.set("inradio", "ADMIN_HOSTNAME", "radio-" + std::to_string(radio)) &&
           store.copy("inradio", "commited") && store.copy("inradio", "active");
}

bool scale(const std::string& config, int radios)
{
    using clock = std::chrono::steady_clock;
    // Holds the stores until the function returns, so that all of them are alive when the heap is
    // read again.
    std::vector<std::unique_ptr<cfgdb_t>> stores;
    // Reserving before the first heap reading keeps the pointer array out of the per-radio figure.
    stores.reserve(static_cast<std::size_t>(radios));
    const std::size_t before = heap_in_use();
    const auto start = clock::now();
    for (int i = 0; i < radios; ++i) {
        stores.push_back(std::make_unique<cfgdb_t>());
        if (!build_store(*stores.back(), config, i))
            return false;
    }
    // The time is taken before the heap reading, so walking the allocator's statistics does not
    // count as build time.
    const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
    const std::size_t after = heap_in_use();
    // A store counts as three databases: 100 radios in 0.5 s print as 600 per second.
    std::printf("%5d radios: %7.0f databases per second, %8.1f KiB of heap per radio, %8.1f MiB in all\n", radios,
                3.0 * radios / elapsed, double(after - before) / 1024.0 / radios,
                double(after - before) / (1024.0 * 1024.0));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The optional argument is the length of the timed loop in seconds; text that is not a number
    // gives 0, which still runs one pass.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    cfgdb_set_debug(false);
    // Comes before the first build, because the schema and defaults are named by mem: paths.
    register_schema_resources();
    const std::string config = full_configuration();
    if (config.empty()) {
        std::fprintf(stderr, "cannot build the configuration: %s\n", cfgdb_last_error().c_str());
        return 1;
    }

    // One radio's store: "inradio" as read, "commited" and "active" as copies.
    const std::size_t before = heap_in_use();
    std::size_t records = 0;
    {
        // The inner block frees this store before the timed loop begins.
        auto store = std::make_unique<cfgdb_t>();
        if (!build(*store, "inradio", config) || !store->copy("inradio", "commited") ||
            !store->copy("inradio", "active")) {
            std::fprintf(stderr, "store build failed: %s\n", cfgdb_last_error().c_str());
            return 1;
        }
        // Read before the dump below, so that the dump's buffer is not counted as part of the
        // store.
        const std::size_t after = heap_in_use();
        orvane::eio_mem all;
        store->dump("inradio", "", &all, true);
        // Counts newlines up to the first zero byte; a null buffer counts as no records.
        for (const unsigned char* p = all.data(); p && *p; ++p)
            records += *p == '\n';
        std::printf("configuration text: %zu bytes, %zu records per database\n", config.size(), records);
        std::printf("one radio's store (3 databases): %.1f KiB of heap\n", double(after - before) / 1024.0);
    }

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::size_t built = 0;
    std::size_t dumped = 0;
    double elapsed = 0;
    // Testing at the end guarantees at least one pass. A pass covers building and dumping, and the
    // clock is read before the database is destroyed, so the last destruction falls outside the
    // measured time.
    do {
        cfgdb_t db;
        if (!build(db, "active", config))
            return 1;
        orvane::eio_mem out;
        if (!db.dump("active", "", &out, false))
            return 1;
        dumped += static_cast<std::size_t>(out.size());
        ++built;
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    } while (elapsed < seconds);
    std::printf("%zu databases in %.2f s: %.0f databases per second on one core (%.1f MB dumped)\n", built, elapsed,
                double(built) / elapsed, double(dumped) / 1e6);

    std::printf("stores of many radios (3 databases each, a copy counts as a database):\n");
    // The stores of one size are freed when scale returns, and each call takes its own starting
    // reading, so the sizes are measured separately.
    for (const int radios : {1, 100, 1000})
        if (!scale(config, radios)) {
            std::fprintf(stderr, "store build failed: %s\n", cfgdb_last_error().c_str());
            return 1;
        }
    return 0;
}
