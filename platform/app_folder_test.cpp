/*
 * Exercises the folder choice order, the seeding of missing files and the in-place reading of
 * installed defaults in a fresh temporary directory per test. The fixture creates and removes that
 * root and clears TOLVIK_HOME, and helpers write and read small files. The last test also sets the
 * process-wide folders and resets them at its end.
 */
#include "platform/app_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvik {
namespace {
namespace fs = std::filesystem;

class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tolvik-folder-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern buffer must be writable.
    root_ = mkdtemp(pattern.data());
    // A TOLVIK_HOME in the test runner's environment would otherwise win every choice.
    unsetenv("TOLVIK_HOME");
  }
  void TearDown() override { fs::remove_all(root_); }
  void Touch(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root_;
};

TEST_F(AppFolderTest, ChoiceOrder) {
  Touch(root_ / "bin" / "tolvik", "");
  std::string exe = (root_ / "bin" / "tolvik").string();
  setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  EXPECT_EQ(ChooseAppFolder(exe, "").reason, "user data");
  EXPECT_EQ(ChooseAppFolder(exe, "").folder, (root_ / "data" / "tolvik").string());
  fs::create_directories(root_ / "bin" / "skin");
  EXPECT_EQ(ChooseAppFolder(exe, "").reason, "portable");
  setenv("TOLVIK_HOME", (root_ / "env").c_str(), 1);
  EXPECT_EQ(ChooseAppFolder(exe, "").folder, (root_ / "env").string());
  // The option's trailing slash is trimmed from the result.
  EXPECT_EQ(ChooseAppFolder(exe, (root_ / "opt/").string()).folder, (root_ / "opt").string());
  unsetenv("TOLVIK_HOME");
}

TEST_F(AppFolderTest, SeedingCopiesOnlyMissingFiles) {
  fs::path defaults = root_ / "defaults";
  Touch(defaults / "skin" / "a.pds", "default skin");
  Touch(defaults / "skin" / "img" / "b.gif", "gif");
  Touch(defaults / "docs" / "tolvikcnhelp.htm", "help");
  fs::path home = root_ / "home";
  // A user file that must survive seeding unchanged.
  Touch(home / "skin" / "a.pds", "user skin");
  ASSERT_TRUE(SeedAppFolder(home.string(), defaults.string()));
  EXPECT_EQ(Read(home / "skin" / "a.pds"), "user skin");
  EXPECT_EQ(Read(home / "skin" / "img" / "b.gif"), "gif");
  EXPECT_EQ(Read(home / "tolvikcnhelp.htm"), "help");
  // Directories cannot be created under /proc, so seeding must report failure.
  EXPECT_FALSE(SeedAppFolder("/proc/no/such/folder", defaults.string()));
}

// An installed program (<prefix>/bin) reads <prefix>/share/tolvik in place; the
// user's own copy of a file wins over it.
TEST_F(AppFolderTest, InstalledDefaultsAreReadInPlace) {
  // An inherited TOLVIK_DATA_DIR would win before the installed check.
  unsetenv("TOLVIK_DATA_DIR");
  fs::path share = root_ / "usr" / "share" / "tolvik";
  Touch(share / "skin" / "a.pds", "installed skin");
  Touch(share / "help.htm", "installed help");
  DefaultsChoice installed = DefaultsFolder((root_ / "usr" / "bin" / "tolvik").string());
  EXPECT_EQ(installed.folder, share.string());
  EXPECT_TRUE(installed.readInPlace);
  // Not under bin/ (a build tree), or no skin there: the source tree, copied.
  EXPECT_FALSE(DefaultsFolder((root_ / "usr" / "ui" / "tolvik").string()).readInPlace);
  EXPECT_FALSE(DefaultsFolder((root_ / "opt" / "bin" / "tolvik").string()).readInPlace);

  fs::path home = root_ / "home";
  ASSERT_TRUE(SeedAppFolder(home.string(), ""));
  EXPECT_TRUE(fs::is_directory(home));
  // An empty defaults folder creates the home folder but copies nothing into it.
  EXPECT_TRUE(fs::is_empty(home));
  SetAppFolder(home.string());
  SetDefaultsReadFolder(installed.folder);
  EXPECT_EQ(ReadablePath("skin/a.pds"), (share / "skin" / "a.pds").string());
  EXPECT_EQ(ReadablePath("help.htm"), (share / "help.htm").string());
  // Neither folder has this file, so the application folder's path comes back.
  EXPECT_EQ(ReadablePath("record.dll"), (home / "record.dll").string());
  Touch(home / "skin" / "a.pds", "user skin");
  EXPECT_EQ(ReadablePath("skin/a.pds"), (home / "skin" / "a.pds").string());
  // Clears the process-wide state so later tests see the defaults again.
  SetDefaultsReadFolder("");
  SetAppFolder("");
}

}  // namespace
}  // namespace tolvik
