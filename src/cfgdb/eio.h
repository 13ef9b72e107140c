#pragma once
// Byte streams through which the configuration database reads and writes its texts,
// and the process-wide registry of built-in read-only resources ("mem:" names).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

// The stream interface. Positions and sizes are 64-bit so nothing wraps; the
// base implementations do nothing and return 0.
class eio {
public:
    virtual int close();
    virtual int seek(std::int64_t offset, int whence);
    virtual std::int64_t tell();
    virtual void rewind();
    virtual int getc();
    virtual std::int64_t read(void* buffer, std::size_t n);
    virtual int putc(int c);
    virtual std::int64_t write(const void* buffer, std::size_t n);
    virtual std::int64_t size();
    virtual ~eio();

    eio() = default;
    eio(const eio&) = delete;
    eio& operator=(const eio&) = delete;
};

// Standard input for reading, standard output for writing.
class eio_stdio final : public eio {
public:
    eio_stdio() = default;
    ~eio_stdio() override;
    int close() override;
    int seek(std::int64_t offset, int whence) override;
    std::int64_t tell() override;
    void rewind() override;
    int getc() override;
    std::int64_t read(void* buffer, std::size_t n) override;
    int putc(int c) override;
    std::int64_t write(const void* buffer, std::size_t n) override;
    std::int64_t size() override;

private:
    std::mutex mutex_;
    std::size_t written_ = 0;
};

// A growable memory buffer. The capacity is a multiple of 512 and the bytes from the
// length up to the capacity are zero, so the content is always NUL-terminated.
class eio_mem final : public eio {
public:
    // Upper bound of one memory stream; a position at or past it cannot be stored.
    static constexpr std::size_t max_capacity = std::size_t{1} << 30;
    static std::size_t capacity_for(std::size_t n);

    eio_mem() = default;
    ~eio_mem() override;
    int close() override;
    int seek(std::int64_t offset, int whence) override;
    std::int64_t tell() override;
    void rewind() override;
    int getc() override;
    std::int64_t read(void* buffer, std::size_t n) override;
    int putc(int c) override;
    std::int64_t write(const void* buffer, std::size_t n) override;
    std::int64_t size() override;

    bool load(const std::string& text);
    bool load(const void* bytes, std::size_t n);
    const unsigned char* data();
    std::size_t capacity();
    // Runs f(bytes, length, position) under the stream's lock, so a reader takes whole
    // lines or texts with one lock instead of one per byte; f may advance the position.
    // bytes is null and length 0 while the stream has no buffer.
    template <class F>
    decltype(auto) with_bytes(F&& f)
    {
        std::lock_guard lock(mutex_);
        return f(static_cast<const unsigned char*>(buffer_.get()), buffer_ ? length_ : std::size_t{0}, position_);
    }

private:
    bool grow_locked(std::size_t needed);
    int store_locked(unsigned char byte);

    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t length_ = 0;
    std::size_t position_ = 0;
    std::size_t capacity_ = 0;
    std::mutex mutex_;
};

// A file opened with the C library.
class eio_file final : public eio {
public:
    eio_file() = default;
    ~eio_file() override;
    int close() override;
    int seek(std::int64_t offset, int whence) override;
    void rewind() override;
    int getc() override;
    std::int64_t read(void* buffer, std::size_t n) override;
    int putc(int c) override;
    std::int64_t write(const void* buffer, std::size_t n) override;
    std::int64_t size() override;

    bool open(const std::string& path, const std::string& mode);

private:
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
};

} // namespace orvane

// One built-in resource of static lifetime; the registry keeps only its address.
struct eio_resource_t {
    const unsigned char* data;
    std::uint32_t size;
};

// "mem:<resource>" opens a private copy of a registered resource, "std:..." and
// "-..." the standard streams, anything else a file with the given mode.
std::unique_ptr<orvane::eio> eio_open(const std::string& name, const std::string& mode);
void eio_resource_add(const std::string& name, const eio_resource_t* resource);
const eio_resource_t* eio_resource_find(const std::string& name);
// The resource a "mem:" stream name opens (null for any other name, or an unregistered one).
const eio_resource_t* eio_resource_of(const std::string& stream_name);
