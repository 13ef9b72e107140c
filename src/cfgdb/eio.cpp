/*
 * Gives one byte-stream interface over the standard streams, growable memory buffers and files.
 * eio_open chooses by name: mem: looks up a registered resource and copies it into a memory
 * stream, std: or a leading dash gives standard input and output, and anything else is opened as a
 * file. A resource must therefore be registered before its name is opened. Operations on a
 * stream's state hold its mutex, so one call is atomic but a seek followed by a read is not.
 * Return values on failure differ between the streams, so check the class before relying on them.
 */
#include "cfgdb/eio.h"

#include <cstring>
#include <map>
#include <new>

#include "common/estring.h"

using orvane::str_replace_all;

namespace orvane {

// These defaults do nothing and report 0. For write that means no bytes taken, which write_all in
// the dump code treats as failure. For getc, 0 is a byte value and not the end, so a readable
// stream has to override it.
int eio::close() { return 0; }
int eio::seek(std::int64_t, int) { return 0; }
std::int64_t eio::tell() { return 0; }
void eio::rewind() {}
int eio::getc() { return 0; }
std::int64_t eio::read(void*, std::size_t) { return 0; }
int eio::putc(int) { return 0; }
std::int64_t eio::write(const void*, std::size_t) { return 0; }
std::int64_t eio::size() { return 0; }
eio::~eio() = default;

// ---------------------------------------------------------------- standard streams

eio_stdio::~eio_stdio() { eio_stdio::close(); }

// Only flushes. stdout belongs to the whole process and stays open, so the stream remains usable
// afterwards.
int eio_stdio::close()
{
    std::lock_guard lock(mutex_);
    std::fflush(stdout);
    return 0;
}

int eio_stdio::seek(std::int64_t, int) { return -1; }

std::int64_t eio_stdio::tell()
{
    std::lock_guard lock(mutex_);
    // The position is the number of bytes written through this object; reading from stdin does not
    // change it.
    return static_cast<std::int64_t>(written_);
}

void eio_stdio::rewind() {}

int eio_stdio::getc()
{
    std::lock_guard lock(mutex_);
    const int c = std::fgetc(stdin);
    return c == EOF ? -1 : c;
}

std::int64_t eio_stdio::read(void* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(std::fread(buffer, 1, n, stdin));
}

int eio_stdio::putc(int c)
{
    std::lock_guard lock(mutex_);
    if (std::fputc(static_cast<unsigned char>(c), stdout) == EOF)
        return 0;
    ++written_;
    return 1;
}

std::int64_t eio_stdio::write(const void* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    const std::size_t done = std::fwrite(buffer, 1, n, stdout);
    // A short write returns its true count but adds nothing to written_.
    if (done == n)
        written_ += n;
    return static_cast<std::int64_t>(done);
}

std::int64_t eio_stdio::size()
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(written_);
}

// ---------------------------------------------------------------- memory streams

std::size_t eio_mem::capacity_for(std::size_t n)
{
    // The extra byte leaves at least one zero behind n stored bytes. Sizes go up in steps of 512:
    // n = 511 needs 512, and n = 512 needs 513 and so gets 1024.
    const std::size_t need = n + 1;
    return (need / 512 + (need % 512 != 0 ? 1 : 0)) * 512;
}

eio_mem::~eio_mem() { eio_mem::close(); }

int eio_mem::close()
{
    std::lock_guard lock(mutex_);
    // Only the buffer is dropped; length_, position_ and capacity_ keep their values. That is why
    // other methods test buffer_ as well as the numbers.
    buffer_.reset();
    return 0;
}

int eio_mem::seek(std::int64_t offset, int whence)
{
    std::lock_guard lock(mutex_);
    // The base is stored before the offset is applied, so a refused offset leaves the position at
    // the base. For example, seek(-1, 0) returns -1 with the position at 0.
    switch (whence) {
    case 0: position_ = 0; break;
    case 1: break;
    case 2: position_ = length_; break;
    default: return 0;
    }
    if (offset < 0) {
        // Negating the smallest 64-bit value would overflow, so 1 is added before negating and
        // again after the cast: -5 gives 4 + 1 = 5.
        const auto back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > position_)
            return -1;
        position_ -= static_cast<std::size_t>(back);
    } else if (offset > 0) {
        // A position that could never be stored is refused instead of wrapping.
        const auto ahead = static_cast<std::uint64_t>(offset);
        if (ahead >= max_capacity - position_)
            return -1;
        // May go beyond length_. A later write there extends the stream, and the gap reads as
        // zeros because unused buffer bytes are kept zeroed.
        position_ += static_cast<std::size_t>(ahead);
    }
    return 0;
}

std::int64_t eio_mem::tell()
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(position_);
}

// Goes through the interface, which takes the lock.
void eio_mem::rewind() { seek(0, 0); }

int eio_mem::getc()
{
    std::lock_guard lock(mutex_);
    if (position_ >= length_ || !buffer_)
        return -1;
    return buffer_[position_++];
}

std::int64_t eio_mem::read(void* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    auto* out = static_cast<unsigned char*>(buffer);
    // A short read still copies what is left and advances, but returns -1: with 10 bytes left, a
    // request for 16 delivers 10 and reports -1.
    const std::size_t avail = (buffer_ && position_ < length_) ? length_ - position_ : 0;
    const std::size_t take = avail < n ? avail : n;
    if (take > 0)
        std::memcpy(out, buffer_.get() + position_, take);
    position_ += take;
    return take == n ? static_cast<std::int64_t>(n) : -1;
}

namespace {

// A zero-filled block of `cap` bytes starting with a copy of `keep` bytes of `from`.
std::unique_ptr<unsigned char[]> zeroed_copy(std::size_t cap, const void* from, std::size_t keep)
{
    // The nothrow form turns lack of memory into a null result, which callers report as a failed
    // call.
    std::unique_ptr<unsigned char[]> fresh(new (std::nothrow) unsigned char[cap]);
    if (!fresh)
        return nullptr;
    if (keep > 0)
        std::memcpy(fresh.get(), from, keep);
    std::memset(fresh.get() + keep, 0, cap - keep);
    return fresh;
}

} // namespace

bool eio_mem::grow_locked(std::size_t needed)
{
    // needed: the position that must become storable.
    if (needed >= max_capacity - 1)
        return false;
    // needed is an index, and capacity_for adds the one that makes it a size: index 511 fits in
    // 512 bytes, index 512 takes 1024.
    const std::size_t cap = capacity_for(needed);
    const std::size_t keep = buffer_ ? (capacity_ < cap ? capacity_ : cap) : 0;
    auto fresh = zeroed_copy(cap, buffer_.get(), keep);
    if (!fresh)
        return false;
    // Replaced only after the new block exists, so a failed growth leaves the old contents and
    // capacity as they were.
    buffer_ = std::move(fresh);
    capacity_ = cap;
    return true;
}

// The caller must hold mutex_. The write position may lie beyond length_, so the length is raised
// only when the position passes it.
int eio_mem::store_locked(unsigned char byte)
{
    if ((position_ >= capacity_ || !buffer_) && !grow_locked(position_))
        return -1;
    buffer_[position_++] = byte;
    if (position_ > length_)
        length_ = position_;
    return 1;
}

int eio_mem::putc(int c)
{
    std::lock_guard lock(mutex_);
    return store_locked(static_cast<unsigned char>(c));
}

std::int64_t eio_mem::write(const void* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    // Has to come first: with n = 0 at position 0, position_ + n - 1 below would wrap around.
    if (n == 0)
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    // Grow once for the whole block when it fits; otherwise store byte by byte so the
    // bytes before the first one that cannot be stored stay stored.
    if (n < max_capacity && position_ < max_capacity - n && (position_ + n - 1 < capacity_ && buffer_)) {
        std::memcpy(buffer_.get() + position_, in, n);
    } else if (n < max_capacity && position_ < max_capacity - n && grow_locked(position_ + n - 1)) {
        std::memcpy(buffer_.get() + position_, in, n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (store_locked(in[i]) < 0)
                return -1;
        return static_cast<std::int64_t>(n);
    }
    position_ += n;
    if (position_ > length_)
        length_ = position_;
    return static_cast<std::int64_t>(n);
}

std::int64_t eio_mem::size()
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int64_t>(length_);
}

bool eio_mem::load(const std::string& text) { return load(text.data(), text.size()); }

bool eio_mem::load(const void* bytes, std::size_t n)
{
    std::lock_guard lock(mutex_);
    // The old contents go first, so a failed load leaves an empty stream, and bytes must not point
    // into this stream's own buffer.
    buffer_.reset();
    length_ = position_ = capacity_ = 0;
    if (n >= max_capacity - 1)
        return false;
    const std::size_t cap = capacity_for(n);
    auto fresh = zeroed_copy(cap, bytes, n);
    if (!fresh)
        return false;
    buffer_ = std::move(fresh);
    length_ = n;
    capacity_ = cap;
    return true;
}

// The lock ends with the call. The pointer holds only until the buffer is replaced by growth or
// load, or freed by close.
const unsigned char* eio_mem::data()
{
    std::lock_guard lock(mutex_);
    return buffer_.get();
}

std::size_t eio_mem::capacity()
{
    std::lock_guard lock(mutex_);
    return capacity_;
}

// ---------------------------------------------------------------- file streams

eio_file::~eio_file() { eio_file::close(); }

int eio_file::close()
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return 0;
    const int rc = std::fclose(file_);
    // Cleared so that the destructor, or a second close, does not close the same file twice.
    file_ = nullptr;
    return rc;
}

int eio_file::seek(std::int64_t offset, int whence)
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return -1;
    // An unknown whence is refused with -1, while eio_mem::seek answers 0 and stays put.
    const int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (w < 0)
        return -1;
    return fseeko(file_, static_cast<off_t>(offset), w) == 0 ? 0 : -1;
}

void eio_file::rewind()
{
    std::lock_guard lock(mutex_);
    if (file_)
        std::rewind(file_);
}

int eio_file::getc()
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return -1;
    const int c = std::fgetc(file_);
    return c == EOF ? -1 : c;
}

std::int64_t eio_file::read(void* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return 0;
    // Returns the bytes actually read, so a short count marks the end or an error; the memory
    // stream returns -1 there.
    return static_cast<std::int64_t>(std::fread(buffer, 1, n, file_));
}

int eio_file::putc(int c)
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return 0;
    return std::fputc(static_cast<unsigned char>(c), file_) == EOF ? 0 : 1;
}

std::int64_t eio_file::write(const void* buffer, std::size_t n)
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return 0;
    return static_cast<std::int64_t>(std::fwrite(buffer, 1, n, file_));
}

std::int64_t eio_file::size()
{
    std::lock_guard lock(mutex_);
    if (!file_)
        return -1;
    const off_t here = ftello(file_);
    // A file that cannot seek, such as a pipe, stops here before its position is touched.
    if (here < 0)
        return here;
    std::rewind(file_);
    fseeko(file_, 0, SEEK_END);
    const off_t end = ftello(file_);
    std::rewind(file_);
    // Measuring moved the position to the end, so it is put back for the next read or write.
    fseeko(file_, here, SEEK_SET);
    return end;
}

bool eio_file::open(const std::string& path, const std::string& mode)
{
    std::lock_guard lock(mutex_);
    // Reopening drops the earlier file first. If the new open fails, the stream stays closed and
    // the null tests in the other methods apply.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    file_ = std::fopen(path.c_str(), mode.c_str());
    return file_ != nullptr;
}

} // namespace orvane

// ---------------------------------------------------------------- resources

namespace {

struct resource_registry {
    std::mutex mutex;
    // Holds plain pointers and owns nothing, so a resource must live as long as it can be looked
    // up.
    std::map<std::string, const eio_resource_t*> entries;
};

resource_registry& resources()
{
    // Built on first use, so resources can be added even from static initialisers that run before
    // this file's own.
    static resource_registry registry;
    return registry;
}

} // namespace

void eio_resource_add(const std::string& name, const eio_resource_t* resource)
{
    auto& r = resources();
    std::lock_guard lock(r.mutex);
    // Adding a name again replaces the earlier entry.
    r.entries[name] = resource;
}

const eio_resource_t* eio_resource_find(const std::string& name)
{
    auto& r = resources();
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(name);
    return it == r.entries.end() ? nullptr : it->second;
}

const eio_resource_t* eio_resource_of(const std::string& stream_name)
{
    if (!stream_name.starts_with("mem:"))
        return nullptr;
    std::string rest = stream_name;
    // Resources are registered without the prefix: mem:schema looks up schema.
    str_replace_all(rest, "mem:", "");
    return eio_resource_find(rest);
}

// A null result means an unregistered resource, a failed copy or a file that did not open. mode
// matters only for files.
std::unique_ptr<orvane::eio> eio_open(const std::string& name, const std::string& mode)
{
    if (name.starts_with("mem:")) {
        const eio_resource_t* res = eio_resource_of(name);
        if (!res)
            return nullptr;
        auto mem = std::make_unique<orvane::eio_mem>();
        // The stream gets its own copy, so writing to it leaves the registered resource unchanged.
        if (!mem->load(res->data, res->size))
            return nullptr;
        return mem;
    }
    // Any leading dash counts, so a file called -x has to be named by a path such as ./-x.
    if (name.starts_with("std:") || name.starts_with("-"))
        return std::make_unique<orvane::eio_stdio>();
    auto file = std::make_unique<orvane::eio_file>();
    if (!file->open(name, mode))
        return nullptr;
    return file;
}
