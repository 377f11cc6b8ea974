// The settings store: error texts, key path and file mapping, values, unwritable hives, atomicity.
#include "common/easy_reg.h"

#include "common/settings_file.h"
#include "support/without_file_override.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as bytes. A missing file gives an empty string, since the failed stream
// yields an empty range.
std::string ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, so a key file can be planted before any TEasyReg has made its
// folders.
void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The message of the TEasyRegException that action raises, or "<none>".
std::string RaisedText(const std::function<void()>& action)
{
    // Only TEasyRegException is caught. Any other exception leaves the lambda and fails the test
    // instead of being turned into text.
    try {
        action();
    } catch (const TEasyRegException& error) {
        return error.what();
    }
    return "<none>";
}

class EasyRegTest : public ::testing::Test {
protected:
    fs::path Hive() const { return folder_.path().toStdString(); }
    // The key file for the default company, program and version that a TEasyReg built on Hive()
    // uses.
    fs::path KeyFile() const { return Hive() / "Software" / "Orvane" / "kestrompro" / "1.0.ini"; }

    QTemporaryDir folder_;
};

TEST_F(EasyRegTest, BadSegmentsRaiseTheirTextsInCheckOrder)
{
    const struct {
        const char* company;
        const char* program;
        const char* version;
        const char* text;
    } cases[] = {
        {"", "kestrompro", "1.0", "No Company Name"},
        {"   ", "kestrompro", "1.0", "No Company Name"},
        {"\t \r\n", "kestrompro", "1.0", "No Company Name"},
        {"", "", "", "No Company Name"},
        {"Orvane", "", "1.0", "No Program Name"},
        {"Orvane", "  ", "", "No Program Name"},
        {"Orvane", "kestrompro", "", "No Program Version"},
        {"Orvane", "kestrompro", " \t", "No Program Version"},
    };
    // Blank segments (spaces, tabs, CR, LF) count as missing. With all three empty, the company's
    // text wins, so the checks run company, then program, then version. Building, reading and
    // writing all raise the same text.
    for (const auto& c : cases) {
        TEasyReg settings(Hive());
        settings.SetCompanyName(c.company);
        settings.SetProgramName(c.program);
        settings.SetProgramVersion(c.version);
        EXPECT_EQ(RaisedText([&] { settings.BuildRegString(); }), c.text);
        EXPECT_EQ(RaisedText([&] { settings.ReadRegString("apppath"); }), c.text);
        EXPECT_EQ(RaisedText([&] { settings.WriteRegString("monitoreth", "1"); }), c.text);
    }
    // Reading would otherwise create the key file, as the missing-value test shows, so nothing at
    // all may exist after the failed checks.
    EXPECT_FALSE(fs::exists(Hive() / "Software")) << "a failed check touches nothing";
}

TEST_F(EasyRegTest, ErrorsAreRegistryErrors)
{
    TEasyReg settings(Hive());
    settings.SetCompanyName(" ");
    // The same error is caught both as TRegistryError and as std::runtime_error.
    EXPECT_THROW(settings.BuildRegString(), TRegistryError);
    EXPECT_THROW(settings.BuildRegString(), std::runtime_error);
}

TEST_F(EasyRegTest, DefaultsComposeTheKeyPathOfBothPrograms)
{
    TEasyReg settings;
    EXPECT_EQ(settings.RegBaseKey(), bkHKEY_LOCAL_MACHINE);
    // The key string joins the segments with backslashes and ends with one. The file maps each
    // backslash to a folder and gives the last segment ".ini" under /etc/xdg.
    settings.BuildRegString();
    EXPECT_EQ(settings.RegString(), "Software\\Orvane\\kestrompro\\1.0\\");
    EXPECT_EQ(settings.KeyFile(), fs::path("/etc/xdg/Software/Orvane/kestrompro/1.0.ini"));
}

TEST_F(EasyRegTest, KeyPathMapsToOneFileKeepingBlanksInSegments)
{
    const struct {
        const char* company;
        const char* version;
        // Nothing means the key path maps to no file at all.
        std::optional<fs::path> file;   // relative to the hive folder
    } cases[] = {
        {"Orvane", "1.0", fs::path("Software/Orvane/kestrompro/1.0.ini")},
        {" Orvane ", "1.0", fs::path("Software/ Orvane /kestrompro/1.0.ini")},
        {"Orvane", " 1.0 ", fs::path("Software/Orvane/kestrompro/ 1.0 .ini")},
        {"Orvane\\Labs", "1.0", fs::path("Software/Orvane/Labs/kestrompro/1.0.ini")},
        {"..", "1.0", std::nullopt},
        {"Orvane", ".", std::nullopt},
        {"Orv/ane", "1.0", std::nullopt},
        {"Orvane\\\\Labs", "1.0", std::nullopt},
    };
    for (const auto& c : cases) {
        TEasyReg settings(Hive());
        settings.SetCompanyName(c.company);
        settings.SetProgramVersion(c.version);
        settings.BuildRegString();
        EXPECT_EQ(settings.RegString(), std::string("Software\\") + c.company + "\\kestrompro\\" + c.version + "\\");
        const auto expected = c.file ? std::optional<fs::path>(Hive() / *c.file) : std::nullopt;
        EXPECT_EQ(settings.KeyFile(), expected) << c.company << "|" << c.version;
        if (!c.file) {
            EXPECT_EQ(settings.ReadRegString("apppath"), "");
            EXPECT_EQ(RaisedText([&] { settings.WriteRegString("apppath", "/x/"); }), "Error: Value not Created");
        } else {
            settings.WriteRegString("apppath", "/x/");
            EXPECT_EQ(ReadFileBytes(*expected), "apppath=/x/\n");
        }
    }
    // The ".." case must not have reached the folder above the hive.
    EXPECT_FALSE(fs::exists(Hive().parent_path() / "Software")) << "no key escaped the hive folder";
}

TEST(EasyRegHives, EachRootKeyHasItsFolder)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedConfig != nullptr ? savedConfig : "";
    // An absolute XDG_CONFIG_HOME is used for the current user, while a relative one is ignored in
    // favour of $HOME/.config. The variable is restored afterwards, or removed if it was unset.
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
    EXPECT_EQ(DefaultHiveFolder(bkHKEY_CURRENT_USER), fs::path("/tmp/xdg-config"));
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(DefaultHiveFolder(bkHKEY_CURRENT_USER), fs::path(std::getenv("HOME")) / ".config");
    if (savedConfig != nullptr) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");

    const struct {
        TRootKey key;
        const char* folder;
    } cases[] = {
        {bkHKEY_LOCAL_MACHINE, "/etc/xdg"},
        {bkHKEY_CLASSES_ROOT, "/etc/xdg/HKEY_CLASSES_ROOT"},
        {bkHKEY_USERS, "/etc/xdg/HKEY_USERS"},
        {bkHKEY_CURRENT_CONFIG, "/etc/xdg/HKEY_CURRENT_CONFIG"},
        {static_cast<TRootKey>(5), "/etc/xdg/HKEY_CLASSES_ROOT"},
        {static_cast<TRootKey>(-1), "/etc/xdg/HKEY_CLASSES_ROOT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultHiveFolder(c.key), fs::path(c.folder)) << c.key;
        TEasyReg settings;
        settings.SetRegBaseKey(c.key);
        EXPECT_EQ(settings.HiveFolder(), fs::path(c.folder)) << c.key;
        // An explicit hive folder overrides the one derived from the root key.
        settings.SetHiveFolder("/srv/settings");
        EXPECT_EQ(settings.HiveFolder(), fs::path("/srv/settings")) << c.key;
    }
}

TEST_F(EasyRegTest, MissingValueReadsEmptyAndCreatesTheKey)
{
    TEasyReg settings(Hive());
    EXPECT_EQ(settings.ReadRegString("apppath"), "");
    // The read created the key file, and left it empty.
    EXPECT_TRUE(fs::is_regular_file(KeyFile()));
    EXPECT_EQ(fs::file_size(KeyFile()), 0u);
}

TEST_F(EasyRegTest, WrittenValuesReadBackExactly)
{
    TEasyReg settings(Hive());
    const struct {
        const char* name;
        std::string value;
    } values[] = {
        {"apppath", "/var/lib/trafcap/"},
        {"monitoreth", "-1"},
        {"logday", "7"},
        {"note", "\xe8\xa8\xad\xe5\xae\x9a\xe5\x80\xbc \xe6\xb5\x81\xe9\x87\x8f"},   // Chinese, UTF-8
        {"odd", " a=b\\c\nd\r "},
        {"empty", ""},
    };
    for (const auto& v : values) settings.WriteRegString(v.name, v.value);
    settings.WriteRegString("monitoreth", "2");
    TEasyReg another(Hive());
    for (const auto& v : values)
        EXPECT_EQ(another.ReadRegString(v.name), std::string(v.name) == "monitoreth" ? "2" : v.value) << v.name;
    // Six entries for six names: rewriting monitoreth replaced its entry instead of adding a
    // seventh.
    EXPECT_EQ(TSettingsFile::Parse(ReadFileBytes(KeyFile())).Entries().size(), std::size(values));
}

TEST_F(EasyRegTest, HandWrittenFileWithGarbageIsReadAndItsOtherLinesKept)
{
    WriteFileBytes(KeyFile(), "# installed by the administrator\r\napppath=/opt/trafcap/\r\n\x01\x02 garbage\n"
                              "[General]\nlogday=30\n");
    TEasyReg settings(Hive());
    EXPECT_EQ(settings.ReadRegString("apppath"), "/opt/trafcap/");
    EXPECT_EQ(settings.ReadRegString("logday"), "30");
    settings.WriteRegString("monitoreth", "0");
    // The comment, the CRLF endings, the garbage line and the section header are kept byte for
    // byte. The new value is appended at the end with a plain "\n".
    EXPECT_EQ(ReadFileBytes(KeyFile()), "# installed by the administrator\r\napppath=/opt/trafcap/\r\n\x01\x02 garbage\n"
                                        "[General]\nlogday=30\nmonitoreth=0\n");
}

TEST_F(EasyRegTest, OversizedFileIsNeitherReadNorRewritten)
{
    // One byte more than kMaxSettingsFileBytes would already exceed the limit. This file exceeds
    // it by the 12 bytes of the first line.
    const std::string huge = "apppath=/a/\n" + std::string(kMaxSettingsFileBytes, '#');
    WriteFileBytes(KeyFile(), huge);
    TEasyReg settings(Hive());
    EXPECT_EQ(settings.ReadRegString("apppath"), "");
    EXPECT_EQ(RaisedText([&] { settings.WriteRegString("monitoreth", "1"); }), "Error: Value not Created");
    // The refused write left the oversized file untouched.
    EXPECT_EQ(ReadFileBytes(KeyFile()), huge);
}

// Without the right to create or write the key every read is empty and every write fails, also
// when an older value of that name is still in the file.
TEST_F(EasyRegTest, UnwritableKeysReadEmptyAndRefuseWrites)
{
    const struct {
        const char* what;
        std::function<fs::path()> prepare;   // returns the hive folder
        const char* valueBefore;             // monitoreth in the file before, still there after
        const char* valueRead;               // monitoreth as read without the right to write
    } cases[] = {
        {"hive folder below a plain file",
         [&] {
             // The hive lies under a regular file, so no folder can be made there.
             WriteFileBytes(Hive() / "plain", "x");
             return Hive() / "plain" / "hive";
         },
         nullptr, ""},
        {"hive folder read-only",
         [&] {
             fs::create_directory(Hive() / "readonly");
             chmod((Hive() / "readonly").c_str(), 0555);
             return Hive() / "readonly";
         },
         nullptr, ""},
        {"key file read-only",
         [&] {
             const fs::path hive = Hive() / "readonly-file";
             // The key file exists with monitoreth=5 but may not be written. Inside the run even
             // that value reads as "", yet a fresh TEasyReg afterwards still reads "5".
             WriteFileBytes(hive / "Software/Orvane/kestrompro/1.0.ini", "monitoreth=5\n");
             chmod((hive / "Software/Orvane/kestrompro/1.0.ini").c_str(), 0444);
             return hive;
         },
         "5", ""},
        {"key folder read-only, key file writable",
         [&] {
             const fs::path hive = Hive() / "readonly-folder";
             WriteFileBytes(hive / "Software/Orvane/kestrompro/1.0.ini", "monitoreth=5\n");
             // The file stays writable but its folder does not. Reading gives the old "5", yet
             // both writes are refused.
             chmod((hive / "Software/Orvane/kestrompro").c_str(), 0555);
             return hive;
         },
         "5", "5"},
    };
    for (const auto& c : cases) {
        const fs::path hive = c.prepare();
        test_support::RunWithoutFileOverride([&] {
            TEasyReg settings(hive);
            EXPECT_EQ(settings.ReadRegString("apppath"), "") << c.what;
            EXPECT_EQ(settings.ReadRegString("monitoreth"), c.valueRead) << c.what;
            EXPECT_EQ(RaisedText([&] { settings.WriteRegString("monitoreth", "7"); }), "Error: Value not Created")
                << c.what;
            EXPECT_EQ(RaisedText([&] { settings.WriteRegString("apppath", "/x/"); }), "Error: Value not Created")
                << c.what;
        });
        if (c.valueBefore != nullptr) {
            // The refused writes changed nothing: the value planted before is still the one read.
            EXPECT_EQ(TEasyReg(hive).ReadRegString("monitoreth"), c.valueBefore) << c.what;
        }
    }
}

// A writer killed at any moment leaves the old or the new file, never a mixture.
TEST_F(EasyRegTest, AKilledWriterLeavesAWholeFile)
{
    // Values this large keep each write busy long enough for the kill to land in the middle of
    // one.
    const std::string first(300000, 'a');
    const std::string second(300000, 'b');
    TEasyReg(Hive()).WriteRegString("big", first);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Ends the child on its own if the parent never kills it.
            alarm(20);
            TEasyReg writer(Hive());
            for (int i = 0;; ++i) writer.WriteRegString("big", i % 2 == 0 ? second : first);
        }
        // The waits grow from 3 to 38 ms over the eight rounds, so the kill lands at different
        // points of a write.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 5 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // The child must have died by the signal, not returned through an exception or a refused
        // write.
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        const std::string value = TEasyReg(Hive()).ReadRegString("big");
        EXPECT_TRUE(value == first || value == second) << "round " << round << ": " << value.size() << " bytes";
    }
}

// Two writers of different values of one key both keep theirs.
TEST_F(EasyRegTest, ConcurrentWritersOfOneKeyLoseNothing)
{
    // Two threads with separate TEasyReg objects write different names into one key file. Each
    // must end with its last value, 39, so neither writer's file replaces the other's entry.
    constexpr int kWrites = 40;
    const auto writeMany = [this](const char* name) {
        TEasyReg settings(Hive());
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(RaisedText([&] { settings.WriteRegString(name, std::to_string(i)); }), "<none>") << name << i;
    };
    std::thread left(writeMany, "left");
    std::thread right(writeMany, "right");
    left.join();
    right.join();
    TEasyReg settings(Hive());
    EXPECT_EQ(settings.ReadRegString("left"), std::to_string(kWrites - 1));
    EXPECT_EQ(settings.ReadRegString("right"), std::to_string(kWrites - 1));
}

} // namespace

namespace {

// Under the service's umask (0007) the key's folders and file come out writable by their owner
// only, so that the group allowed to read the database cannot replace the settings (logday).
// A file and folders an older version left group-writable lose that on the next write.
TEST_F(EasyRegTest, FoldersAndFileUnderTheServiceUmaskAreWritableByTheOwnerOnly)
{
    // Under umask 0007, folders created plainly would come out 0770 and files 0660. The
    // expectations below are 0750 and 0640, so the code under test drops group write on its own.
    // The umask is restored at the end; the checks are EXPECTs, so they do not stop before that
    // line.
    const mode_t saved = umask(0007);
    const struct {
        const char* name;
        std::function<void(TEasyReg&, const fs::path&)> make;
        fs::perms file;
        fs::perms hive;   // the hive folder is the system's: left as it is
    } cases[] = {
        {"made by a read", [](TEasyReg& settings, const fs::path&) { settings.ReadRegString("logday"); }, fs::perms(0640),
         fs::perms(0750)},
        {"made by a write", [](TEasyReg& settings, const fs::path&) { settings.WriteRegString("logday", "90"); },
         fs::perms(0640), fs::perms(0750)},
        {"group-writable before a write",
         [](TEasyReg& settings, const fs::path& key) {
             settings.ReadRegString("logday");
             fs::permissions(key, fs::perms(0660));
             // Sets the kestrompro and Orvane folders to 0770, stopping once it reaches Software.
             // The next two lines do the same for Software and for the hive folder itself.
             for (fs::path folder = key.parent_path(); folder.filename() != "Software"; folder = folder.parent_path())
                 fs::permissions(folder, fs::perms(0770));
             fs::permissions(key.parent_path().parent_path().parent_path(), fs::perms(0770));
             fs::permissions(key.parent_path().parent_path().parent_path().parent_path(), fs::perms(0770));
             // This write must take group write away again from the file and the three key
             // folders. The hive folder stays 0770 because it is left as it is.
             settings.WriteRegString("logday", "90");
         },
         fs::perms(0640), fs::perms(0770)},
    };
    int number = 0;
    for (const auto& c : cases) {
        // Each case gets its own hive, numbered 1 to 3, so earlier cases cannot leave modes
        // behind.
        const fs::path hive = Hive() / std::to_string(++number);
        TEasyReg settings(hive);
        const fs::path key = hive / "Software" / "Orvane" / "kestrompro" / "1.0.ini";
        c.make(settings, key);
        // Software, the company folder and the program folder are checked. The version appears
        // only as the file name.
        for (const fs::path& folder : {hive / "Software", hive / "Software" / "Orvane", key.parent_path()})
            EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0750)) << c.name << ": " << folder;
        EXPECT_EQ(fs::status(hive).permissions(), c.hive) << c.name;
        EXPECT_EQ(fs::status(key).permissions(), c.file) << c.name;
    }
    umask(saved);
}

} // namespace
