/*
 * Exercises the memory, standard output and disk file streams behind the common eio interface,
 * then eio_open, which picks one of them from a name. The memory tests start from a fresh stream
 * and compare size, position, capacity and return values after reads, writes and seeks. The
 * eio_open tests share one resource table for the whole process, so an entry added by one test is
 * still there for the next. The stdio and file tests also touch the real system through a child
 * process and a temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "cfgdb/eio.h"
#include "cfgdb/schema_resources.h"
#include "cfgdb_test_util.h"

using orvane::eio_mem;

TEST(eio_mem, new_stream_is_empty)
{
    eio_mem m;
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.getc(), -1);
    EXPECT_EQ(m.tell(), 0);
    EXPECT_EQ(m.capacity(), 0u);
    EXPECT_EQ(m.data(), nullptr);
}

TEST(eio_mem, capacity_grows_in_steps_of_512)
{
    eio_mem m;
    ASSERT_EQ(m.putc('x'), 1);
    EXPECT_EQ(m.capacity(), 512u);
    // Together with the first putc this makes 512 bytes. The last of them lands at index 511 and
    // still fits the first step; the next, at index 512, needs the second.
    for (int i = 1; i < 512; ++i)
        ASSERT_EQ(m.putc('x'), 1);
    EXPECT_EQ(m.capacity(), 512u);
    ASSERT_EQ(m.putc('y'), 1);
    EXPECT_EQ(m.capacity(), 1024u);
    EXPECT_EQ(m.size(), 513);
    // Bytes past the length stay zero, so the content is NUL-terminated.
    EXPECT_EQ(m.data()[513], 0);
}

TEST(eio_mem, capacity_rule)
{
    // Capacity is the next multiple of 512 strictly above n: 511 gives 512, while 512 already
    // gives 1024. The strict step leaves at least one byte spare behind n bytes of content.
    const struct {
        std::size_t n, cap;
    } cases[] = {{0, 512}, {511, 512}, {512, 1024}, {1023, 1024}, {1024, 1536}};
    for (const auto& c : cases)
        EXPECT_EQ(eio_mem::capacity_for(c.n), c.cap) << c.n;
    eio_mem a, b;
    ASSERT_TRUE(a.load(std::string(511, 'a')));
    ASSERT_TRUE(b.load(std::string(512, 'b')));
    EXPECT_EQ(a.capacity(), 512u);
    EXPECT_EQ(b.capacity(), 1024u);
    // Loading leaves the position at the start, so the text can be read without a rewind.
    EXPECT_EQ(b.tell(), 0);
    EXPECT_EQ(b.getc(), 'b');
}

TEST(eio_mem, block_write_grows_by_the_same_rule)
{
    eio_mem m;
    const std::string block(1500, 'z');
    ASSERT_EQ(m.write(block.data(), block.size()), 1500);
    // 1500 / 512 is 2, so three steps are needed, 1536 bytes. The 36 bytes from index 1500 to 1535
    // must read as zero.
    EXPECT_EQ(m.capacity(), 1536u);
    EXPECT_EQ(m.size(), 1500);
    EXPECT_EQ(m.data()[1500], 0);
    EXPECT_EQ(m.data()[1535], 0);
    // Whence 2 counts from the end, so -1 lands on index 1499, the last byte written.
    m.seek(-1, 2);
    EXPECT_EQ(m.getc(), 'z');
}

TEST(eio_mem, write_after_seek_past_end_fills_zeros)
{
    eio_mem m;
    // Seeking past the end is allowed; the later write turns the gap into content, ten zeros plus
    // the 'A'. mem_text builds its string from an explicit length, so those zeros survive the
    // comparison.
    ASSERT_EQ(m.seek(10, 0), 0);
    ASSERT_EQ(m.putc('A'), 1);
    EXPECT_EQ(m.size(), 11);
    EXPECT_EQ(cfgdb_test::mem_text(m), std::string(10, '\0') + "A");
}

TEST(eio_mem, short_read_returns_minus_one_after_copying)
{
    eio_mem m;
    m.load("abcdefghij");
    ASSERT_EQ(m.seek(6, 0), 0);
    char buf[10] = {};
    // Only four bytes remain after position 6. They are copied and the position moves to 10, yet
    // the result is -1, so a caller can't learn the copied count from the return value.
    EXPECT_EQ(m.read(buf, 10), -1);
    EXPECT_EQ(std::string(buf, 4), "ghij");
    EXPECT_EQ(m.tell(), 10);
    m.rewind();
    EXPECT_EQ(m.read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(eio_mem, seek_rules)
{
    eio_mem m;
    m.load("0123456789");
    ASSERT_EQ(m.seek(3, 0), 0);
    // 3 - 5 would fall before the start, so the seek is refused and the position stays at 3.
    EXPECT_EQ(m.seek(-5, 1), -1);
    EXPECT_EQ(m.tell(), 3);
    EXPECT_EQ(m.seek(-2, 2), 0);
    EXPECT_EQ(m.tell(), 8);
    EXPECT_EQ(m.seek(5, 7), 0); // unknown whence changes nothing
    EXPECT_EQ(m.tell(), 8);
    EXPECT_EQ(m.seek(100, 0), 0); // past the length and the capacity
    EXPECT_EQ(m.tell(), 100);
    EXPECT_EQ(m.getc(), -1);
}

TEST(eio_mem, positions_are_capped_instead_of_wrapping)
{
    eio_mem m;
    // max_capacity itself is already out of range; the highest position a seek accepts is one
    // below it.
    EXPECT_EQ(m.seek(static_cast<std::int64_t>(eio_mem::max_capacity), 0), -1);
    EXPECT_EQ(m.tell(), 0);
    EXPECT_EQ(m.seek(INT64_MAX, 0), -1);
    EXPECT_EQ(m.seek(INT64_MIN, 2), -1);
    ASSERT_EQ(m.seek(static_cast<std::int64_t>(eio_mem::max_capacity) - 1, 0), 0);
    // The position was accepted, but no byte can be stored there. The failed putc must leave the
    // size at 0 and not count the gap before it.
    EXPECT_EQ(m.putc('x'), -1);
    EXPECT_EQ(m.size(), 0);
}

TEST(eio_mem, write_and_close)
{
    eio_mem m;
    EXPECT_EQ(m.write("hello", 5), 5);
    m.seek(1, 0);
    // Writing in the middle overwrites in place and doesn't cut the tail, so the final "lo" stays.
    EXPECT_EQ(m.write("EL", 2), 2);
    EXPECT_EQ(cfgdb_test::mem_text(m), "hELlo");
    EXPECT_EQ(m.close(), 0);
    EXPECT_EQ(m.data(), nullptr);
    // A second close also returns 0, so callers may close a stream that is already closed.
    EXPECT_EQ(m.close(), 0);
}

TEST(eio_mem, release_through_interface_runs_concrete_destructor)
{
    std::unique_ptr<orvane::eio> s = std::make_unique<eio_mem>();
    EXPECT_EQ(s->write("abc", 3), 3);
    s.reset(); // leak-free under the sanitizers only with a virtual destructor
}

TEST(eio_stdio, counts_written_bytes_and_cannot_seek)
{
    orvane::eio_stdio s;
    // Even a seek to the current position fails. Both tell and size report the count of bytes
    // written so far.
    EXPECT_EQ(s.seek(0, 0), -1);
    EXPECT_EQ(s.tell(), 0);
    EXPECT_EQ(s.write("", 0), 0);
    EXPECT_EQ(s.putc('\n'), 1);
    EXPECT_EQ(s.tell(), 1);
    EXPECT_EQ(s.size(), 1);
}

TEST(eio_stdio, failed_writes_do_not_count)
{
    // The child is needed because dup2 replaces descriptor 1, which the test runner also prints
    // to. Without buffering, the device's refusal shows up in the write itself and not at a later
    // flush. Exit code 2 means the setup failed, 1 means a wrong count.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // In a child process, with standard output unbuffered on a device that takes nothing.
    EXPECT_EXIT(
        {
            const int fd = ::open("/dev/full", O_WRONLY);
            if (fd < 0 || ::dup2(fd, 1) < 0)
                std::_Exit(2);
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            orvane::eio_stdio s;
            const bool ok = s.write("abc", 3) < 3 && s.putc('x') == 0 && s.tell() == 0 && s.size() == 0;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(eio_file, size_keeps_position)
{
    // The process id keeps test programs running side by side from using the same file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("cfgdb_eio_" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    {
        orvane::eio_file f;
        ASSERT_TRUE(f.open(path, "wb"));
        EXPECT_EQ(f.write("abcdef", 6), 6);
        EXPECT_EQ(f.close(), 0);
    }
    orvane::eio_file f;
    ASSERT_TRUE(f.open(path, "rb"));
    EXPECT_EQ(f.getc(), 'a');
    // Asking for the size between two reads must not move the read position: 'b' still follows
    // 'a'.
    EXPECT_EQ(f.size(), 6);
    EXPECT_EQ(f.getc(), 'b');
    char buf[8];
    // Four bytes are left after 'a' and 'b'. A short file read returns that count, where eio_mem
    // returns -1.
    EXPECT_EQ(f.read(buf, 8), 4);
    EXPECT_EQ(f.getc(), -1);
    EXPECT_EQ(f.size(), 6);
    EXPECT_EQ(f.getc(), -1);
    f.rewind();
    EXPECT_EQ(f.getc(), 'a');
    EXPECT_EQ(f.tell(), 0); // files keep the interface's own answer
    f.close();
    std::filesystem::remove(path);
    EXPECT_FALSE(f.open(path, "rb"));
}

TEST(eio_open, names_select_the_kind)
{
    EXPECT_EQ(eio_open("mem:res/schemas/k63a/nothing.schema", "rb"), nullptr);
    for (const char* name : {"-", "-x", "std:", "std:out"}) {
        auto s = eio_open(name, "rb");
        ASSERT_NE(s, nullptr) << name;
        EXPECT_NE(dynamic_cast<orvane::eio_stdio*>(s.get()), nullptr) << name;
    }
    EXPECT_EQ(eio_open("/nonexistent/dir/file", "rb"), nullptr);
}

TEST(eio_open, resources_open_as_private_copies)
{
    static const char text[] = "hello";
    // Static, because the table hands back this very address. The size of 5 leaves out the
    // literal's terminating zero.
    static const eio_resource_t res = {reinterpret_cast<const unsigned char*>(text), 5};
    EXPECT_EQ(eio_resource_find("test/eio/hello"), nullptr);
    eio_resource_add("test/eio/hello", &res);
    EXPECT_EQ(eio_resource_find("test/eio/hello"), &res);
    auto s = eio_open("mem:test/eio/hello", "wb");
    ASSERT_NE(s, nullptr);
    // Mode "wb" doesn't empty a resource stream; the copy still holds all five bytes.
    EXPECT_EQ(s->size(), 5);
    EXPECT_EQ(s->getc(), 'h');
    s->putc('J');
    EXPECT_STREQ(text, "hello");
    // Every "mem:" is removed, not only the first.
    auto twice = eio_open("mem:test/mem:eio/hello", "rb");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->size(), 5);
    static const eio_resource_t other = {reinterpret_cast<const unsigned char*>(text), 4};
    // Adding a name again replaces its entry, so the next open sees 4 bytes.
    eio_resource_add("test/eio/hello", &other);
    EXPECT_EQ(eio_open("mem:test/eio/hello", "rb")->size(), 4);
}

TEST(eio_open, builtin_schema_after_registration)
{
    const std::string name = "mem:res/schemas/k63a/AP_BRIDGE.schema";
    // Another test in this process may have registered the schemas already, so the null result is
    // checked only while the entry is absent.
    if (!eio_resource_find("res/schemas/k63a/AP_BRIDGE.schema")) {
        EXPECT_EQ(eio_open(name, "rb"), nullptr);
    }
    register_schema_resources();
    const eio_resource_t* res = eio_resource_find("res/schemas/k63a/AP_BRIDGE.schema");
    ASSERT_NE(res, nullptr);
    auto s = eio_open(name, "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size(), static_cast<std::int64_t>(res->size));
    EXPECT_EQ(s->getc(), res->data[0]);
}
