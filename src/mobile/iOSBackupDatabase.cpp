/*
 * Opens backup SQLite databases read-only and wraps statements over them. open reads a plain file
 * through a percent-encoded file: URI. openTransformed loads the whole file into SQLite-owned
 * memory, lets the caller's transform rewrite it in place, and serves the result from an in-memory
 * connection. Both send the connection through guarded before wrapping it. The wrapper and its
 * Statement each own one SQLite handle, release it on destruction, and hand it over on move.
 */
#include "mobile/iOSBackupDatabase.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kit/foundation/Utf8.hpp"

namespace corvane {

std::string iOSBackupDatabase::readOnlyURI(const std::filesystem::path& file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // The path is made absolute so the URI names the same file wherever the process runs. Every
    // byte outside letters, digits and / - _ . ~ is percent-encoded so that ?, # or % cannot be
    // read as URI syntax. Example: /a b/x.db becomes file:/a%20b/x.db.
    for (const unsigned char c : std::filesystem::absolute(file).string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    // mode=ro opens without write access; immutable=1 tells SQLite the file cannot change, so it
    // takes no locks on it.
    return uri + "?mode=ro&immutable=1";
}

std::optional<iOSBackupDatabase> iOSBackupDatabase::open(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code form keeps a missing or unreadable path from throwing; the call just yields
    // nothing.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    sqlite3* db = nullptr;
    const int status =
        sqlite3_open_v2(readOnlyURI(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (status != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a connection even when it fails, so it is closed here;
        // closing a null one does nothing.
        sqlite3_close(db);
        return std::nullopt;
    }
    return guarded(db);
}

iOSBackupDatabase iOSBackupDatabase::guarded(sqlite3* db) {
    // A crafted database must not run functions from its schema (views, triggers) with side effects.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Defensive mode turns off features that let SQL alter the file's internals, such as writing
    // the schema directly.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    return iOSBackupDatabase(db);
}

std::optional<iOSBackupDatabase> iOSBackupDatabase::openTransformed(const std::filesystem::path& file,
                                                                    const Transform& transform) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    // A file that cannot be stat'ed or is not regular leaves bytes null and ends in nothing below;
    // an empty file still gets one byte, so a null pointer only ever means failure.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        size = static_cast<std::size_t>(status.st_size);
        // SQLite's allocator, so that the connection frees the image when it closes.
        bytes = static_cast<unsigned char*>(sqlite3_malloc64(size == 0 ? 1 : size));
    }
    std::size_t done = 0;
    // read may return fewer bytes than asked, hence the loop; an error or early end leaves done
    // below size, and the transform is skipped.
    while (bytes && done < size) {
        const auto got = ::read(fd, bytes + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // The transform rewrites the buffer in place and returns the length of usable data, or nothing
    // to refuse the file; the database then spans that length inside a buffer of the original
    // size.
    const auto length = bytes && done == size ? transform(bytes, size) : std::nullopt;
    sqlite3* db = nullptr;
    if (!length || sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // Until the buffer is handed to deserialize, this function still owns it and must free it.
        sqlite3_free(bytes);
        sqlite3_close(db);
        return std::nullopt;
    }
    // Read-only: the image is never written, nor grown; SQLite frees it with the connection (or on failure).
    if (sqlite3_deserialize(db, "main", bytes, static_cast<sqlite3_int64>(*length), static_cast<sqlite3_int64>(size),
                            SQLITE_DESERIALIZE_READONLY | SQLITE_DESERIALIZE_FREEONCLOSE) != SQLITE_OK ||
        // Sorts and temporary indices of decrypted rows stay in memory too, never in a temporary file.
        sqlite3_exec(db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    return guarded(db);
}

// The moved-from object keeps a null handle, so its destructor's close, like Statement's finalize,
// does nothing.
iOSBackupDatabase::iOSBackupDatabase(iOSBackupDatabase&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

iOSBackupDatabase::~iOSBackupDatabase() { sqlite3_close(db_); }

std::optional<iOSBackupDatabase::Statement> iOSBackupDatabase::prepare(std::string_view sql) const {
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so the SQL needs no terminating NUL; SQL with no statement in it
    // succeeds with a null statement, which is treated as failure here.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    return Statement(statement);
}

bool iOSBackupDatabase::isIntact() const {
    // quick_check reads every page of the tables and indexes, without the slower cross-checks.
    auto check = prepare("PRAGMA quick_check(1);");
    // quick_check(1) stops after one problem, so its single row reads ok only for an intact file;
    // a failed prepare or step also counts as damaged.
    return check && check->step() == Statement::Step::row && check->textAt(0) == "ok";
}

iOSBackupDatabase::Statement::Statement(Statement&& other) noexcept : statement_(other.statement_) {
    other.statement_ = nullptr;
}

iOSBackupDatabase::Statement::~Statement() { sqlite3_finalize(statement_); }

bool iOSBackupDatabase::Statement::bindText(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after binding;
    // parameter indexes start at 1.
    return sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool iOSBackupDatabase::Statement::bindInt(int index, std::int32_t value) {
    return sqlite3_bind_int(statement_, index, value) == SQLITE_OK;
}

iOSBackupDatabase::Statement::Step iOSBackupDatabase::Statement::step() {
    // Busy, error and misuse results all map to failed, so callers cannot tell them apart.
    switch (sqlite3_step(statement_)) {
        case SQLITE_ROW: return Step::row;
        case SQLITE_DONE: return Step::done;
        default: return Step::failed;
    }
}

// SQLite converts other column types, and NULL reads as 0, which only isNullAt can tell apart from
// a stored 0.
std::int64_t iOSBackupDatabase::Statement::int64At(int column) { return sqlite3_column_int64(statement_, column); }

double iOSBackupDatabase::Statement::doubleAt(int column) { return sqlite3_column_double(statement_, column); }

bool iOSBackupDatabase::Statement::isNullAt(int column) {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string iOSBackupDatabase::Statement::textAt(int column) {
    // NULL gives a null pointer and an empty string; the byte count is asked after the text so it
    // measures that converted text.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!bytes) return {};
    const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    // Plain ASCII, most of a message store, is valid as it is: one quick pass instead of the full check.
    unsigned char high = 0;
    // ORing every byte shows whether any has its high bit set: "ab" gives 0x63, while the first
    // byte of é, 0xC3, forces the full UTF-8 check.
    for (const char c : text) high |= static_cast<unsigned char>(c);
    // Invalid UTF-8 is repaired rather than rejected, so a text column always yields a string.
    return high < 0x80 || utf8::isValid(text) ? std::string(text) : utf8::repair(text);
}

std::string iOSBackupDatabase::Statement::blobAt(int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    // A NULL column and a zero-length blob both come back as an empty string.
    if (!bytes) return {};
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

}  // namespace corvane
