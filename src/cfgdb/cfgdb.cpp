// The registry of named databases; every operation holds its mutex from start to end.
#include "cfgdb/cfgdb.h"

#include <cstdio>

#include "radio/magic_null.h"

namespace {

// A stream given by the caller stays the caller's; one opened by name is ours.
class stream_ref {
public:
    // A given stream wins, and then name and mode go unused. When eio_open yields nothing, get()
    // is null, so a caller checks it before the first use.
    stream_ref(const std::string& name, orvane::eio* given, const char* mode) : stream_(given)
    {
        if (!stream_) {
            owned_ = eio_open(name, mode);
            stream_ = owned_.get();
        }
    }
    // The result of close() is lost here. That is enough for streams that were only read; the dump
    // methods call close() themselves to learn it.
    ~stream_ref() { close(); }
    // Closes a stream we opened; false when its close failed (a file whose buffered
    // bytes could not be written), so a dump never reports a lost write as success.
    bool close()
    {
        if (!owned_)
            return true;
        // The result has to be taken before owned_.reset() destroys the stream it comes from.
        const int rc = owned_->close();
        owned_.reset();
        // get() is null from here on, and with owned_ empty a second close() returns true at once,
        // so the destructor does nothing after an explicit close.
        stream_ = nullptr;
        return rc == 0;
    }
    stream_ref(const stream_ref&) = delete;
    stream_ref& operator=(const stream_ref&) = delete;
    orvane::eio* get() const { return stream_; }

private:
    std::unique_ptr<orvane::eio> owned_;
    orvane::eio* stream_;
};

// A built-in schema already parsed is taken without copying the resource into a stream.
bool shared_resource_schema(cfgdb_db_t& db, const std::string& stream_name, const eio_resource_t* res)
{
    // A null res gives false before its data is touched, so the result of eio_resource_of can be
    // passed unchecked. False tells the caller to load the schema through a stream instead.
    return res &&
           db.load_shared_schema(stream_name, std::string_view(reinterpret_cast<const char*>(res->data), res->size));
}

} // namespace

// The caller must hold mutex_ and keep it for as long as it uses the pointer, because destroy()
// frees the database under the same mutex.
cfgdb_db_t* cfgdb_t::find_locked(const std::string& name)
{
    const auto it = dbs_.find(name);
    return it == dbs_.end() ? nullptr : it->second.get();
}

// The code tells which operation missed its database, so each caller passes its own number: set()
// on an unknown "radio" logs "shms is null : 4 : radio". The mutex rule of find_locked applies
// here too.
cfgdb_db_t* cfgdb_t::find_or_report(const std::string& name, int code)
{
    cfgdb_db_t* db = find_locked(name);
    if (!db)
        cfgdb_error("%s : %i : %s", "shms is null", code, name.c_str());
    return db;
}

// Names are appended, so entries already in out stay. If memory runs out midway the result is
// false and out keeps the names added so far.
bool cfgdb_t::listdb(std::vector<std::string>& out)
{
    std::lock_guard lock(mutex_);
    try {
        for (const auto& entry : dbs_)
            out.push_back(entry.first);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// An existing name is refused and its database left untouched. The new database starts without a
// schema loaded from here; init() does that as a separate step.
bool cfgdb_t::create(const std::string& name)
{
    std::lock_guard lock(mutex_);
    if (dbs_.count(name))
        return false;
    dbs_.emplace(name, std::make_unique<cfgdb_db_t>());
    return true;
}

// The destination is made when it does not exist, while a missing source ends the call before
// anything is created.
bool cfgdb_t::copy(const std::string& source, const std::string& destination)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* src = find_locked(source);
    if (!src)
        return false;
    cfgdb_db_t* dst = find_locked(destination);
    // The map holds its databases through unique_ptr, so adding an entry does not move them and
    // src stays valid.
    if (!dst)
        dst = dbs_.emplace(destination, std::make_unique<cfgdb_db_t>()).first->second.get();
    return dst->copy_from(*src);
}

// Loads a schema into a database that must already exist. With no stream given and a built-in
// stream_name, the shared form is tried first; when that is refused, control falls through to the
// ordinary load by name.
bool cfgdb_t::init(const std::string& name, const std::string& stream_name, orvane::eio* stream)
{
    std::lock_guard lock(mutex_);
    if (!stream) {
        if (const eio_resource_t* res = eio_resource_of(stream_name)) {
            cfgdb_db_t* db = find_locked(name);
            if (!db)
                return false;
            if (shared_resource_schema(*db, stream_name, res))
                return true;
        }
    }
    const stream_ref in(stream_name, stream, "rb");
    if (!in.get())
        return false;
    // A caller's stream may stand anywhere, for example at its end after being written, so reading
    // starts from the beginning.
    in.get()->rewind();
    cfgdb_db_t* db = find_locked(name);
    return db && db->load_schema(*in.get(), stream_name);
}

// Replaces the contents of a database with the text of a stream. The database must already have a
// schema, since its schema:value record names the source from which the schema is loaded again.
bool cfgdb_t::restore(const std::string& name, const std::string& stream_name, orvane::eio* stream)
{
    std::lock_guard lock(mutex_);
    const stream_ref in(stream_name, stream, "rb");
    if (!in.get())
        return false;
    in.get()->rewind();
    cfgdb_db_t* db = find_or_report(name, 1);
    if (!db) {
        cfgdb_error("database must be initialized first");
        return false;
    }
    const std::string* schema = db->value_of("schema:value");
    if (!schema) {
        cfgdb_error("could not get %s value", "schema:value");
        cfgdb_error("database must be initialized first");
        return false;
    }
    // Built aside and swapped in only when the schema and the whole text were taken,
    // so a failed restore leaves the database as it was.
    cfgdb_db_t scratch;
    // The record's value serves as a stream name: first looked up as a built-in resource, then
    // opened like a file name if the shared form is not available.
    if (const std::string schema_name = *schema;
        !shared_resource_schema(scratch, schema_name, eio_resource_of(schema_name))) {
        const stream_ref schema_in(schema_name, nullptr, "rb");
        // The comma expression puts the rewind between the null check and the load, so it runs
        // only on a stream that opened.
        if (!schema_in.get() || (schema_in.get()->rewind(), !scratch.load_schema(*schema_in.get(), schema_name))) {
            cfgdb_error("failed to reload schema %s", schema_name.c_str());
            return false;
        }
    }
    if (!scratch.apply_kv_text(*in.get()))
        return false;
    // The registry entry keeps the same object and only the contents change places. The old
    // contents go away with scratch on return, still under the lock.
    db->swap(scratch);
    return true;
}

// The erase frees the database itself; it returns 0 for an unknown name, which makes the result
// false.
bool cfgdb_t::destroy(const std::string& name)
{
    std::lock_guard lock(mutex_);
    return dbs_.erase(name) > 0;
}

// The stream is opened before the database is looked up, so when it cannot be opened the call
// returns false with no report about the database.
bool cfgdb_t::dump(const std::string& name, const std::string& stream_name, orvane::eio* stream, bool all)
{
    std::lock_guard lock(mutex_);
    stream_ref out(stream_name, stream, "wb");
    if (!out.get())
        return false;
    out.get()->rewind();
    const cfgdb_db_t* db = find_or_report(name, 2);
    const bool ok = db && db->dump(*out.get(), all);
    // Closed here and not left to the destructor, so that a failed close turns the result to
    // false. For a caller's stream this returns true and leaves it open.
    return out.close() && ok;
}

bool cfgdb_t::dumpschema(const std::string& name, const std::string& stream_name, orvane::eio* stream)
{
    std::lock_guard lock(mutex_);
    stream_ref out(stream_name, stream, "wb");
    if (!out.get())
        return false;
    out.get()->rewind();
    const cfgdb_db_t* db = find_or_report(name, 3);
    const bool ok = db && db->dump_schema(*out.get());
    // As in dump(), success needs both the written schema and a good close of a stream opened
    // here.
    return out.close() && ok;
}

// Returns a copy, or MAGIC_NULL when nothing is found. An unknown database is reported the same
// way as an unknown key.
std::string cfgdb_t::get(const std::string& name, const std::string& key)
{
    std::lock_guard lock(mutex_);
    std::string result = MAGIC_NULL;
    if (const cfgdb_db_t* db = find_locked(name)) {
        if (const std::string* v = db->value_of(key + ":value")) {
            result = *v;
        } else if (const auto at = key.rfind("_numrows"); at != std::string::npos) {
            // A key such as "wlan0_ChannelList_numrows" has no value record of its own, so it is
            // answered from "wlan0_ChannelList:num_rows". The last "_numrows" in the key is the
            // one cut at, and a real value record under the full key wins.
            if (const std::string* rows = db->value_of(key.substr(0, at) + ":num_rows"))
                result = *rows;
        }
    }
    if (result == MAGIC_NULL)
        cfgdb_error("record for %s does not exist", key.c_str());
    return result;
}

// Lookup and change share one lock, so the database cannot be destroyed between them. The other
// operations that forward to a database follow the same pattern.
bool cfgdb_t::set(const std::string& name, const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 4);
    return db && db->set(key, value);
}

bool cfgdb_t::addrow(const std::string& name, const std::string& row_ref)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 5);
    return db && db->add_rows(row_ref);
}

bool cfgdb_t::validate(const std::string& name, const std::string& key, const std::string& value)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 6);
    return db && db->validate(key, value);
}

// Quiet lookup: an unknown database, a key without a type record and a type other than integer all
// give false, with nothing logged here.
bool cfgdb_t::is_int(const std::string& name, const std::string& key)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_locked(name);
    if (!db)
        return false;
    const std::string* type = db->value_of(key + ":type");
    return type && cfgdb_type_code(*type) == CFGDB_TYPE_INT;
}

bool cfgdb_t::reset(const std::string& name, const std::string& key)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 7);
    return db && db->reset(key);
}

bool cfgdb_t::delrow(const std::string& name, const std::string& row_ref)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 8);
    return db && db->del_row(row_ref);
}

bool cfgdb_t::deltable(const std::string& name, const std::string& table)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 9);
    if (!db)
        return false;
    if (db->del_table(table))
        return true;
    cfgdb_error("failed to delete table %s", table.c_str());
    return false;
}

bool cfgdb_t::settable(const std::string& name, const std::string& table, const std::string& column,
                       const std::string& text)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 10);
    return db && db->set_table(table, column, text);
}

bool cfgdb_t::getcsv(const std::string& name, const std::string& table, const std::string& column, std::string& out)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 11);
    return db && db->get_csv(table, column, out);
}

bool cfgdb_t::getlist(const std::string& name, const std::string& table, const std::string& column,
                      const std::string& separator, std::string& out)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 12);
    return db && db->get_list(table, column, separator, out);
}

bool cfgdb_t::setlist(const std::string& name, const std::string& table, const std::string& column,
                      const std::string& text, const std::string& separator)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 13);
    return db && db->set_list(table, column, text, separator);
}

bool cfgdb_t::vallist(const std::string& name, const std::string& table, const std::string& column,
                      const std::string& text, const std::string& separator)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 14);
    return db && db->val_list(table, column, text, separator);
}

// Writes out only on success, so the caller's text is unchanged after a false result.
bool cfgdb_t::rowcount(const std::string& name, const std::string& table, std::string& out)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 15);
    if (!db)
        return false;
    const std::string key = table + ":num_rows";
    const std::string* v = db->value_of(key);
    if (!v) {
        cfgdb_error("record for %s does not exist", key.c_str());
        return false;
    }
    // Copied while the mutex is held, because v points into the database.
    out = *v;
    return true;
}

// Takes no lock itself, as rowcount() does and hands back a copy. A stored "0" gives 0, while -1
// means an unknown database, no row count record or a count that is not a number.
int cfgdb_t::rows(const std::string& name, const std::string& table)
{
    std::string text;
    std::int32_t n = 0;
    if (!rowcount(name, table, text) || !cfgdb_to_int(text, n))
        return -1;
    return n;
}

bool cfgdb_t::getrownum(const std::string& name, const std::string& table, const std::string& column,
                        const std::string& value, std::int32_t& out)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 16);
    return db && db->get_row_num(table, column, value, out);
}

bool cfgdb_t::delfirstmatch(const std::string& name, const std::string& table, const std::string& column,
                            const std::string& value)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 17);
    return db && db->del_first_match(table, column, value);
}

bool cfgdb_t::getrow(const std::string& name, const std::string& table, const std::string& row,
                     const std::string& columns, const std::string& separator, std::string& out)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* db = find_or_report(name, 18);
    return db && db->get_row(table, row, columns, separator, out);
}

bool cfgdb_t::setrow(const std::string& name, const std::string& table, const std::string& row,
                     const std::string& columns, const std::string& values, const std::string& separator)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 19);
    return db && db->set_row(table, row, columns, values, separator);
}

// Puts 4001 values, 2000 to 6000, into one and the same record and stops at the first refusal.
// After success the record is left at 6000. The mutex is held throughout, so other operations wait
// for the whole loop.
bool cfgdb_t::test(const std::string& name)
{
    std::lock_guard lock(mutex_);
    cfgdb_db_t* db = find_or_report(name, 20);
    if (!db)
        return false;
    for (int i = 2000; i <= 6000; ++i)
        if (!db->put("wlan0_ChannelList.10.chan:value", std::to_string(i)))
            return false;
    return true;
}

// The answer can be out of date once the lock is released. To claim a name, rely on the result of
// create(), which checks and adds in one step.
bool cfgdb_t::exists(const std::string& name)
{
    std::lock_guard lock(mutex_);
    return find_locked(name) != nullptr;
}

// False also when either database is missing, so false alone does not prove that the records
// differ.
bool cfgdb_t::compare(const std::string& name, const std::string& other)
{
    std::lock_guard lock(mutex_);
    const cfgdb_db_t* a = find_locked(name);
    const cfgdb_db_t* b = find_locked(other);
    return a && b && a->same_records(*b);
}

// The plain negation of compare(), which takes the lock; a missing database therefore counts as
// different.
bool cfgdb_t::differs(const std::string& name, const std::string& other) { return !compare(name, other); }

void cfgdb_t::print()
{
    std::lock_guard lock(mutex_);
    for (const auto& entry : dbs_)
        std::printf("database: name = %s\n", entry.first.c_str());
}
