// The settings store: named string values under one registry-style key, kept in an INI file.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The hive a key lives under. Any value outside the list selects the classes root.
enum TRootKey : int {
    bkHKEY_LOCAL_MACHINE = 0,
    bkHKEY_CLASSES_ROOT = 1,
    bkHKEY_CURRENT_USER = 2,
    bkHKEY_USERS = 3,
    bkHKEY_CURRENT_CONFIG = 4,
};

// Errors of the store itself.
class TRegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fixed-text errors callers react to ("No Company Name", "Error: Value not Created", ...).
class TEasyRegException : public TRegistryError {
public:
    using TRegistryError::TRegistryError;
};

// The folder that stands for a hive on this system:
//   HKEY_LOCAL_MACHINE   /etc/xdg
//   HKEY_CURRENT_USER    $XDG_CONFIG_HOME when set to an absolute path, else ~/.config
//   HKEY_CLASSES_ROOT    /etc/xdg/HKEY_CLASSES_ROOT
//   HKEY_USERS           /etc/xdg/HKEY_USERS
//   HKEY_CURRENT_CONFIG  /etc/xdg/HKEY_CURRENT_CONFIG
// The last three have no counterpart here; they get folders of their own under the system-wide
// folder so that they never share a file with HKEY_LOCAL_MACHINE.
std::filesystem::path DefaultHiveFolder(TRootKey key);

// Named string values under the key "Software\<company>\<program>\<version>\" of a hive. The key
// is one file: the key path's segments become folders under the hive folder and its last
// segment the file name with ".ini" added, so the collector's settings are
// /etc/xdg/Software/Orvane/kestrompro/1.0.ini. Segments keep their blanks. Every call opens the
// file afresh; nothing is cached. Writes replace the file atomically (temporary file, fsync,
// rename), so a crash leaves the old or the new file, never a torn one. Use on one thread.
class TEasyReg {
public:
    // The values both programs use.
    static constexpr const char* kCompanyName = "Orvane";
    static constexpr const char* kProgramName = "kestrompro";
    static constexpr const char* kProgramVersion = "1.0";

    TEasyReg() = default;
    // A non-empty hiveFolder replaces the hive mapping (the programs' --settings DIR).
    explicit TEasyReg(std::filesystem::path hiveFolder);

    TRootKey RegBaseKey() const { return regBaseKey_; }
    void SetRegBaseKey(TRootKey key) { regBaseKey_ = key; }
    const std::string& CompanyName() const { return companyName_; }
    void SetCompanyName(std::string name) { companyName_ = std::move(name); }
    const std::string& ProgramName() const { return programName_; }
    void SetProgramName(std::string name) { programName_ = std::move(name); }
    const std::string& ProgramVersion() const { return programVersion_; }
    void SetProgramVersion(std::string version) { programVersion_ = std::move(version); }

    // Replaces the hive mapping with one folder for every hive; an empty path restores it.
    void SetHiveFolder(std::filesystem::path folder) { hiveFolder_ = std::move(folder); }
    // The folder of the current RegBaseKey, after any replacement.
    std::filesystem::path HiveFolder() const;

    // Checks the three segments (blank counts as empty) and composes RegString from the
    // untrimmed values, with a trailing separator. Raises "No Company Name", "No Program Name"
    // or "No Program Version".
    void BuildRegString();
    const std::string& RegString() const { return regString_; }
    // The file that holds the key of RegString, or nothing when the key path cannot name a file
    // here (an empty segment, ".", "..", or a "/" inside a segment). Call after BuildRegString.
    std::optional<std::filesystem::path> KeyFile() const;

    // The value of that name, or the empty text when it does not exist or the key cannot be
    // opened with full access. Creates the key (its folders and an empty file) when missing.
    std::string ReadRegString(std::string_view name);
    // The value of that name without creating or changing anything: a missing key reads as the
    // empty text. Raises TRegistryError with KeyFileProblem's text when the key's file exists but
    // cannot be read.
    std::string ReadExistingRegString(std::string_view name);
    // Why the key's file exists but cannot be read (no permission, a folder, too large, not
    // text), naming the file; nothing when it is missing or readable.
    std::optional<std::string> KeyFileProblem();
    // Stores the value and reads it back; raises "Error: Value not Created" when the value is
    // not there with that content afterwards, including when the key cannot be opened.
    void WriteRegString(std::string_view name, std::string_view value);

private:
    void PrepareKeyPath();

    TRootKey regBaseKey_ = bkHKEY_LOCAL_MACHINE;
    std::string companyName_ = kCompanyName;
    std::string programName_ = kProgramName;
    std::string programVersion_ = kProgramVersion;
    std::filesystem::path hiveFolder_;
    std::string regString_;
};
