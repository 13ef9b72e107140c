#pragma once
// Shared helpers of the configuration database tests.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "cfgdb/cfgdb.h"
#include "cfgdb/eio.h"
#include "radio/magic_null.h"

namespace cfgdb_test {

inline std::string mem_text(orvane::eio_mem& mem)
{
    const auto n = static_cast<std::size_t>(mem.size());
    const unsigned char* p = mem.data();
    return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

// The unescaped value of `key` in a dump, MAGIC_NULL when no line has it.
inline std::string dump_value(const std::string& text, const std::string& key)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.starts_with(key + "='") && line.size() >= key.size() + 3)
            return cfgdb_unescape(line.substr(key.size() + 2, line.size() - key.size() - 3));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return MAGIC_NULL;
}

inline std::size_t line_count(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += c == '\n';
    return n;
}

// Registers a text as a resource for the life of the test program and returns its
// stream name; restores reload their schema through it.
inline std::string add_resource(const std::string& text)
{
    static std::deque<std::string> texts;
    static std::deque<eio_resource_t> entries;
    texts.push_back(text);
    entries.push_back({reinterpret_cast<const unsigned char*>(texts.back().data()),
                       static_cast<std::uint32_t>(texts.back().size())});
    const std::string name = "test/" + std::to_string(entries.size()) + ".schema";
    eio_resource_add(name, &entries.back());
    return "mem:" + name;
}

// Quiet reports and a clean last-error text for every test.
class fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgdb_set_debug(false);
        cfgdb_last_error();
    }
    void TearDown() override { cfgdb_set_debug(true); }

    // Creates `name` and loads the schema text into it from a fresh resource.
    bool load(const std::string& schema, const std::string& name = "active")
    {
        db.create(name);
        schema_name = add_resource(schema);
        return db.init(name, schema_name);
    }

    bool restore(const std::string& text, const std::string& name = "active")
    {
        orvane::eio_mem in;
        in.load(text);
        return db.restore(name, "", &in);
    }

    std::string dump(bool all = false, const std::string& name = "active")
    {
        orvane::eio_mem out;
        EXPECT_TRUE(db.dump(name, "", &out, all));
        return mem_text(out);
    }

    std::string dump_schema(const std::string& name = "active")
    {
        orvane::eio_mem out;
        EXPECT_TRUE(db.dumpschema(name, "", &out));
        return mem_text(out);
    }

    cfgdb_t db;
    std::string schema_name;
};

} // namespace cfgdb_test
