// The settings store: named string values under one registry-style key, kept in an INI file.
#include "common/easy_reg.h"

#include "capture/file_descriptor.h"
#include "capture/naming.h"
#include "common/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path SystemFolder()
{
    return "/etc/xdg";
}

fs::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

fs::path CurrentUserFolder()
{
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') return config;
    return HomeFolder() / ".config";
}

bool IsUsableSegment(std::string_view segment)
{
    return !segment.empty() && segment != "." && segment != ".." &&
           segment.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The whole content of an open regular file of at most kMaxSettingsFileBytes.
std::optional<std::string> ReadAll(int fd)
{
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::string bytes;
    char chunk[8192];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(count));
        if (bytes.size() > kMaxSettingsFileBytes) return std::nullopt;
    }
}

// Creates the missing folders of a key path. Folders and files of the settings are writable by
// their owner only (0755 and 0644 before the umask): the settings hold what the collector deletes
// (logday), so a group that may read them, such as the viewers' group of a service, must not be
// able to replace the file, which a group-writable folder would allow.
bool MakeFolders(const fs::path& folder)
{
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) return true;
    if (!MakeFolders(folder.parent_path())) return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || (errno == EEXIST && fs::is_directory(folder, error));
}

// Takes the group's and others' write permission off the key's folders below the hive folder
// that this user owns: an older version made them writable by the group under the service's
// umask. The hive folder itself (/etc/xdg, a service's state folder) is the system's to set.
void TightenFolders(const fs::path& hive, fs::path folder)
{
    const fs::path top = hive.lexically_normal();
    for (folder = folder.lexically_normal(); folder != top && folder.has_relative_path() && folder != folder.parent_path();
         folder = folder.parent_path()) {
        struct stat status{};
        if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) continue;
        if ((status.st_mode & 022) != 0) ::chmod(folder.c_str(), status.st_mode & 07755);
    }
}

// Opening a key with full access: its folders are created when missing and the file must be
// readable and writable (it is created empty when missing). An unprivileged user under a
// system-wide hive therefore gets nothing, as with the registry.
struct TOpenedKey {
    TFileDescriptor File;
    std::string Bytes;
};

std::optional<TOpenedKey> OpenKey(const fs::path& keyFile)
{
    if (!MakeFolders(keyFile.parent_path())) return std::nullopt;
    TFileDescriptor file(::open(keyFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!file.IsOpen()) return std::nullopt;
    std::optional<std::string> bytes = ReadAll(file.Get());
    if (!bytes) return std::nullopt;
    return TOpenedKey{std::move(file), std::move(*bytes)};
}

std::optional<std::string> ReadValue(const fs::path& keyFile, std::string_view name)
{
    TFileDescriptor file(::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return std::nullopt;
    const std::optional<std::string> bytes = ReadAll(file.Get());
    if (!bytes) return std::nullopt;
    return TSettingsFile::Parse(*bytes).Value(name);
}

// Puts bytes in place of keyFile in one rename: write a temporary file beside it, flush it to
// disk, rename it over the old one, flush the folder so that the rename itself is durable.
bool ReplaceFile(int folder, const fs::path& keyFile, std::string_view bytes, mode_t mode)
{
    std::string pattern = keyFile.string() + ".tmp-XXXXXX";
    TFileDescriptor temporary(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!temporary.IsOpen()) return false;
    const bool written = ::fchmod(temporary.Get(), mode) == 0 && WriteAll(temporary.Get(), bytes) &&
                         ::fsync(temporary.Get()) == 0 && temporary.Close();
    if (!written || ::rename(pattern.c_str(), keyFile.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    ::fsync(folder);
    return true;
}

// Read-modify-write of one value. Writers of the same folder take turns (an exclusive lock on
// the folder), so two programs writing different values of one key both keep theirs. Readers
// need no lock: they see the old or the new file.
bool StoreValue(const fs::path& keyFile, std::string_view name, std::string_view value)
{
    if (!MakeFolders(keyFile.parent_path())) return false;
    TFileDescriptor folder(::open(keyFile.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen() || ::flock(folder.Get(), LOCK_EX) != 0) return false;
    std::optional<TOpenedKey> key = OpenKey(keyFile);
    if (!key) return false;
    struct stat status{};
    if (::fstat(key->File.Get(), &status) != 0) return false;
    TSettingsFile settings = TSettingsFile::Parse(key->Bytes);
    settings.SetValue(name, value);
    // A file left writable by the group or others (an older version made it so) is not kept so.
    return ReplaceFile(folder.Get(), keyFile, settings.Serialize(), status.st_mode & 07755);
}

} // namespace

fs::path DefaultHiveFolder(TRootKey key)
{
    switch (key) {
    case bkHKEY_LOCAL_MACHINE: return SystemFolder();
    case bkHKEY_CURRENT_USER: return CurrentUserFolder();
    case bkHKEY_USERS: return SystemFolder() / "HKEY_USERS";
    case bkHKEY_CURRENT_CONFIG: return SystemFolder() / "HKEY_CURRENT_CONFIG";
    case bkHKEY_CLASSES_ROOT:
    default: return SystemFolder() / "HKEY_CLASSES_ROOT";
    }
}

TEasyReg::TEasyReg(fs::path hiveFolder) : hiveFolder_(std::move(hiveFolder)) {}

fs::path TEasyReg::HiveFolder() const
{
    return hiveFolder_.empty() ? DefaultHiveFolder(regBaseKey_) : hiveFolder_;
}

void TEasyReg::BuildRegString()
{
    if (TrimBlanks(companyName_).empty()) throw TEasyRegException("No Company Name");
    if (TrimBlanks(programName_).empty()) throw TEasyRegException("No Program Name");
    if (TrimBlanks(programVersion_).empty()) throw TEasyRegException("No Program Version");
    regString_ = "Software\\" + companyName_ + "\\" + programName_ + "\\" + programVersion_ + "\\";
}

std::optional<fs::path> TEasyReg::KeyFile() const
{
    std::string_view keyPath = TrimBlanks(regString_);
    if (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
    if (keyPath.empty()) return std::nullopt;
    fs::path file = HiveFolder();
    while (true) {
        const std::size_t separator = keyPath.find('\\');
        const std::string_view segment = keyPath.substr(0, separator);
        if (!IsUsableSegment(segment)) return std::nullopt;
        if (separator == std::string_view::npos) return file / (std::string(segment) + ".ini");
        file /= std::string(segment);
        keyPath.remove_prefix(separator + 1);
    }
}

void TEasyReg::PrepareKeyPath()
{
    BuildRegString();
    if (regString_.empty()) throw TEasyRegException("Error: No RegString Provided");
}

std::string TEasyReg::ReadRegString(std::string_view name)
{
    PrepareKeyPath();
    const std::optional<fs::path> keyFile = KeyFile();
    if (!keyFile) return {};
    const std::optional<TOpenedKey> key = OpenKey(*keyFile);
    if (!key) return {};
    return TSettingsFile::Parse(key->Bytes).Value(name).value_or(std::string());
}

std::optional<std::string> TEasyReg::KeyFileProblem()
{
    PrepareKeyPath();
    const std::optional<fs::path> keyFile = KeyFile();
    if (!keyFile) return std::nullopt;
    const auto problem = [&keyFile](const std::string& reason) {
        return "the settings file " + keyFile->string() + " cannot be read: " + reason;
    };
    struct stat status{};
    if (::stat(keyFile->c_str(), &status) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(problem(std::strerror(errno)));
    if (S_ISDIR(status.st_mode)) return problem("it is a folder");
    if (!S_ISREG(status.st_mode)) return problem("it is not a regular file");
    TFileDescriptor file(::open(keyFile->c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return problem(std::strerror(errno));
    const std::optional<std::string> bytes = ReadAll(file.Get());
    if (!bytes) return problem("it is larger than " + std::to_string(kMaxSettingsFileBytes) + " bytes or unreadable");
    // Values are text; a NUL byte means some other kind of file was put in its place.
    if (bytes->find('\0') != std::string::npos) return problem("it is not text");
    return std::nullopt;
}

std::string TEasyReg::ReadExistingRegString(std::string_view name)
{
    if (const std::optional<std::string> problem = KeyFileProblem()) throw TRegistryError(*problem);
    const std::optional<fs::path> keyFile = KeyFile();
    if (!keyFile) return {};
    return ReadValue(*keyFile, name).value_or(std::string());
}

void TEasyReg::WriteRegString(std::string_view name, std::string_view value)
{
    PrepareKeyPath();
    const std::optional<fs::path> keyFile = KeyFile();
    // The read-back compares the content, not just the name: a failed write must not pass for a
    // success because an older value of that name is still there.
    if (keyFile) TightenFolders(HiveFolder(), keyFile->parent_path());
    if (!keyFile || !StoreValue(*keyFile, name, value) || ReadValue(*keyFile, name) != value)
        throw TEasyRegException("Error: Value not Created");
}
