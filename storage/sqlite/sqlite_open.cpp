// How an SQLite traffic file is opened: the checks of its name and of what lies beside it, and a reader's failures in words.
#include "storage/sqlite/sqlite_open.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

bool ValidUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        if (length == 2 && lead < 0xC2) return false;   // overlong
        i += length;
    }
    return true;
}

// How a reader opens the file. SQLite makes "-wal" and "-shm" files beside a database in WAL
// mode when a connection opens it, even a read-only one, and gives them to whoever opened it;
// in a folder the reader may write, such files of the viewer's user then keep the collector from
// opening the file. So a reader lets SQLite make them only where they would belong to the
// database's owner anyway (the owner, where the folder lets it, or root, for whom SQLite hands
// them to the owner).
// Otherwise:
// - the -wal and the -shm are both there (a collector runs, stopped, or was killed): a normal
//   read-only open; SQLite (3.22 and later) reads a -shm it may not write through a private
//   copy of the log, so readers need only read permission on the three files;
// - no -wal, or an empty one and no -shm: nothing but the database holds data and no writer is
//   at work (a writer keeps its -wal open), so the file is opened immutable, which touches
//   nothing beside it; the connection is opened again once a -wal appears;
// - a -wal with content but no -shm: only a program that may write the folder can read it.

struct TFileState {
    bool Exists = false;
    struct stat Status {};
    int Errno = 0;
};

TFileState StateOf(const std::string& path)
{
    TFileState state;
    if (::stat(path.c_str(), &state.Status) == 0) state.Exists = true;
    else state.Errno = errno;
    return state;
}

// True when the file starts with SQLite's header and says it is in WAL mode (bytes 18 and 19).
bool InWalMode(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char header[20]{};
    if (!file.read(header, sizeof header)) return false;
    return std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2;
}

std::string CannotRead(const std::string& path, const std::string& reason)
{
    return "Cannot read the traffic database " + path + ": " + reason;
}

} // namespace

TReaderOpenPlan ReaderOpenPlan(const std::string& path)
{
    const TFileState database = StateOf(path);
    if (!database.Exists && database.Errno == ENOENT) return {false, false, "Traffic database not found: " + path};
    if (!database.Exists && database.Errno == EACCES) {
        const std::string folder = UnsearchableFolder(path);
        return {false, false, CannotRead(path, std::string(std::strerror(EACCES)) +
                                                   (folder.empty() ? "" : " (the folder " + folder + " may not be entered)"))};
    }
    if (!database.Exists) return {false, false, CannotRead(path, std::strerror(database.Errno))};
    if (!S_ISREG(database.Status.st_mode)) return {false, false, CannotRead(path, "it is not a regular file")};
    if (::access(path.c_str(), R_OK) != 0)
        return {false, false, CannotRead(path, std::string(std::strerror(errno)) + " (reading needs read permission on it)")};
    if (!InWalMode(path)) return {};   // a rollback journal: readers take their locks on the file itself
    const std::string walPath = path + "-wal";
    const std::string shmPath = path + "-shm";
    const TFileState wal = StateOf(walPath);
    const TFileState shm = StateOf(shmPath);
    for (const auto& [companion, state] : {std::pair{walPath, wal}, std::pair{shmPath, shm}})
        if (state.Exists && ::access(companion.c_str(), R_OK) != 0)
            return {false, false, CannotRead(path, companion + ": " + std::strerror(errno) + " (reading needs read permission on it)")};
    if (wal.Exists && shm.Exists) return {};
    const uid_t user = ::geteuid();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (user == 0 || (user == database.Status.st_uid && ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0))
        return {};
    if (!wal.Exists || wal.Status.st_size == 0) return {true, true, {}};
    return {false, false,
            CannotRead(path, walPath + " holds changes but " + shmPath +
                                 " is missing; only a program that may write the folder (the collector) can bring them in")};
}


// Why the collector cannot use this path at all, before SQLite sees it; empty when it may try.
// Bytes that are not UTF-8 would be taken for another file name by the programs that show it,
// and SQLite's answer to a missing folder ("unable to open database file") names no cause.
std::string UnusablePathReason(const std::string& path)
{
    if (path.empty()) return "no file name was given";
    if (!ValidUtf8(path) || path.find('\0') != std::string::npos) return "the name is not valid UTF-8 text";
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error)) return "it is a folder";
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) return {};
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) return "the folder " + folder.string() + " does not exist";
    if (status.type() != fs::file_type::directory && status.type() != fs::file_type::unknown)
        return folder.string() + " is not a folder";
    return {};
}


std::string ReaderFailure(sqlite3* handle, const std::string& path, const std::string& error)
{
    const auto cannotRead = [&path](const std::string& reason) { return "Cannot read the traffic database " + path + ": " + reason; };
    const int code = handle != nullptr ? sqlite3_extended_errcode(handle) : SQLITE_OK;
    switch (code) {
    case SQLITE_READONLY_ROLLBACK:
        return cannotRead(path + "-journal is a hot journal (a writer stopped in the middle of a transaction); "
                                 "only a program that may write the file (the collector) can roll it back");
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_CANTLOCK:
        return cannotRead(path + "-shm cannot be set up by a reader; start the collector on the file once (" + error + ")");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR_SHMOPEN:
        return cannotRead(error + " (it, or its -wal or -shm beside it, cannot be opened: " + std::strerror(sqlite3_system_errno(handle)) +
                          ")");
    default:
        return cannotRead(error);
    }
}

std::string SqliteUri(const std::string& path, const char* parameters)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?" + parameters;
}

std::string UnsearchableFolder(const std::string& path)
{
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(path, ignored).parent_path();
    std::filesystem::path walked;
    for (const std::filesystem::path& part : folder) {
        walked /= part;
        if (::access(walked.c_str(), X_OK) != 0) return walked.string();
    }
    return {};
}

std::optional<TFileProblem> SqliteFileProblem(const std::string& path)
{
    using TKind = TFileProblem::TKind;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        const int looked = errno;
        if (looked == ENOENT) return TFileProblem{TKind::Missing, {}};
        const std::string folder = UnsearchableFolder(path);
        if (looked == EACCES && !folder.empty()) return TFileProblem{TKind::FolderClosed, folder};
        return TFileProblem{TKind::Unreadable, std::strerror(looked)};
    }
    if (S_ISDIR(status.st_mode)) return TFileProblem{TKind::Folder, {}};
    std::ifstream file(path, std::ios::binary);
    if (!file) return TFileProblem{TKind::Unreadable, std::strerror(errno)};
    if (status.st_size == 0) return TFileProblem{TKind::Empty, {}};
    // Every SQLite 3 file starts with these 16 bytes.
    char header[16]{};
    if (!file.read(header, sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0) return TFileProblem{TKind::NotADatabase, {}};
    return std::nullopt;
}
