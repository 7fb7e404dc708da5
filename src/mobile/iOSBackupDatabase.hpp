#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

// One SQLite database inside a backup, opened read-only and immutable: SQLite
// takes no locks and writes no journal or other file beside it, and a
// database that another program holds locked still reads.
class iOSBackupDatabase {
public:
    // Nothing when the file is missing or SQLite refuses to open it.
    static std::optional<iOSBackupDatabase> open(const std::filesystem::path& file);
    // Turns the file's bytes in place into a database (returning its length, or
    // nothing to refuse), then opens that read-only from memory: a decrypted
    // database never touches the disk.
    using Transform = std::function<std::optional<std::size_t>(unsigned char* bytes, std::size_t size)>;
    static std::optional<iOSBackupDatabase> openTransformed(const std::filesystem::path& file,
                                                            const Transform& transform);

    iOSBackupDatabase(iOSBackupDatabase&& other) noexcept;
    iOSBackupDatabase& operator=(iOSBackupDatabase&&) = delete;
    ~iOSBackupDatabase();

    // One prepared statement; finalised with the object.
    class Statement {
    public:
        enum class Step { row, done, failed };

        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        ~Statement();

        bool bindText(int index, std::string_view text);
        bool bindInt(int index, std::int32_t value);
        Step step();
        // Column reads; NULL reads as 0 or the empty text. Texts are valid UTF-8.
        std::int64_t int64At(int column);
        double doubleAt(int column);
        bool isNullAt(int column);
        std::string textAt(int column);
        std::string blobAt(int column);

    private:
        friend class iOSBackupDatabase;
        explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
        sqlite3_stmt* statement_;
    };

    // Nothing when the statement does not compile against this database
    // (other schema, or a file that is not SQLite).
    std::optional<Statement> prepare(std::string_view sql) const;
    // Whether SQLite reads the file as a database at all: its schema loads and
    // passes a quick check. False for a file that is not SQLite or is damaged.
    bool isIntact() const;

    // The "file:" URI that opens `file` read-only and immutable, its path percent-encoded.
    static std::string readOnlyURI(const std::filesystem::path& file);

private:
    explicit iOSBackupDatabase(sqlite3* db) : db_(db) {}
    static iOSBackupDatabase guarded(sqlite3* db);
    sqlite3* db_;
};

}  // namespace corvane
