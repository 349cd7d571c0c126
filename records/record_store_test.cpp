/*
 * Tests the record store against a real "record.dll" in a fresh temporary folder per test. SetUp
 * points the application folder there, clears the current login settings and selects English
 * texts; TearDown closes the log and removes the folder. Line gives the exact text SaveLogin
 * writes for one record, and OneLine gives the same item as the XML writer writes it, without the
 * line break. DeleteRecordTest installs a scripted message box to answer the delete question and
 * restores the previous service afterwards. Several tests fork a child process to run a failing or
 * interrupted rewrite, then check the file from the parent.
 */
#include "records/record_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/app_folder.h"
#include "platform/message_box.h"
#include "platform/text_converter.h"
#include "records/record_file.h"
#include "records/xml_reader.h"
#include "shell/diagnostic_log.h"
#include "shell/status_texts.h"

namespace tolvik {
namespace {

namespace fs = std::filesystem;

// Leaves kind, address, sub-address and transport empty, which is the form Line writes and
// ReadSavedLogins reports as a device record.
ServerRecord Record(std::u16string user, std::u16string password, std::u16string server,
                    std::u16string port, std::u16string note) {
  return ServerRecord{std::move(user), std::move(password), std::move(server), std::move(port),
                      std::move(note), {}, {}, {}, {}};
}

std::string Line(const char* user, const char* psw, const char* server, const char* port,
                 const char* note) {
  // Values go in as given, with no entity encoding, so callers pass text that is already encoded.
  return std::string("<Item user=\"") + user + "\" psw=\"" + psw + "\" server=\"" + server +
         "\" port=\"" + port + "\" note=\"" + note + "\"/>\n";
}

// The same Item as written by the XML writer: no line break.
std::string OneLine(const char* user, const char* psw, const char* server, const char* port,
                    const char* note) {
  std::string line = Line(user, psw, server, port, note);
  line.pop_back();
  return line;
}

class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tolvik-records-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the new folder's name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    SetAppFolder(folder_);
    SetCurrentLoginSettings({});
    SetEnglishTexts();
  }
  void TearDown() override {
    GetLog().Close();
    fs::remove_all(folder_);
    SetAppFolder("");
  }

  std::string FilePath() const { return folder_ + "/record.dll"; }
  void WriteFile(const std::string& bytes, const std::string& name = "record.dll") {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name = "record.dll") const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Permission bits only, compared against 0600 after rewrites.
  mode_t Mode() const {
    struct stat info {};
    stat(FilePath().c_str(), &info);
    return info.st_mode & 0777;
  }
  // Sorted, so a test can demand exactly "record.dll" and catch a leftover temporary or backup
  // file.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
};

// On a missing file, LoadLastLogin creates it through the mkstemp path, so it has mode 0600 and
// leaves no temporary file behind.
TEST_F(RecordStoreTest, FirstStartCreatesEmptyFileOwnerOnly) {
  LoadLastLogin();
  EXPECT_EQ(ReadFile(), "<root></root>");
  EXPECT_EQ(Mode(), 0600u);
  EXPECT_EQ(GetCurrentLoginSettings(), ServerRecord{});
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("record.dll"));  // no temporary file left

  // "<root/>" is 7 bytes, which is within the 13-byte limit, so it is replaced with the full empty
  // form.
  WriteFile("<root/>");  // at most 13 bytes: created anew
  LoadLastLogin();
  EXPECT_EQ(ReadFile(), "<root></root>");
}

TEST_F(RecordStoreTest, LoadLastLoginTakesFirstItem) {
  WriteFile("<root>" + Line("u1", "p1", "s1", "80", "n1") + Line("u2", "p2", "s2", "81", "n2") +
            "</root>");
  LoadLastLogin();
  EXPECT_EQ(GetCurrentLoginSettings(), Record(u"u1", u"p1", u"s1", u"80", u"n1"));
}

// B/81 matches by server and port, so the older B record goes and the new one comes first.
TEST_F(RecordStoreTest, SaveLoginPutsNewestFirstAndReplacesSameServerAndPort) {
  WriteFile("<root>" + Line("ua", "pa", "A", "80", "") + Line("ub", "pb", "B", "81", "") +
            "</root>");
  ASSERT_EQ(SaveLogin(Record(u"other", u"px", u"B", u"81", u"n")), 1);
  EXPECT_EQ(ReadFile(), "<root>" + Line("other", "px", "B", "81", "n") +
                            Line("ua", "pa", "A", "80", "") + "</root>");
  // Port "8080" differs from "80" as text, so the older A record stays and the file holds three
  // records.
  ASSERT_EQ(SaveLogin(Record(u"ua", u"pa", u"A", u"8080", u"")), 1);
  EXPECT_EQ(ReadFile(), "<root>" + Line("ua", "pa", "A", "8080", "") +
                            Line("other", "px", "B", "81", "n") + Line("ua", "pa", "A", "80", "") +
                            "</root>");
  EXPECT_EQ(Mode(), 0600u);
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("record.dll"));
}

TEST_F(RecordStoreTest, LoginKindsRoundTripAndKeepDeviceRecordsAsBefore) {
  WriteFile("<root>" + Line("ua", "pa", "cam", "554", "") + "</root>");  // an older build's file
  ServerRecord rtsp1 = Record(u"u", u"p", u"cam", u"554", u"door");
  rtsp1.kind = kLoginKindRtsp;
  rtsp1.address = u"rtsp://cam:554/ch1?a=1&b=2";
  ServerRecord rtsp2 = rtsp1;
  rtsp2.address = u"rtsp://cam:554/ch2";
  rtsp2.subAddress = u"rtsp://cam:554/ch2/sub";
  rtsp2.transport = kLoginTransportUdp;
  ServerRecord onvif = Record(u"u", u"p", u"cam", u"80", u"");
  onvif.kind = kLoginKindOnvif;
  // The last save of rtsp1 replaces its first copy, which has the same address, and moves to the
  // front. The order becomes rtsp1, onvif, rtsp2, then the older device line.
  for (const ServerRecord& r : {rtsp1, rtsp2, onvif, rtsp1}) ASSERT_EQ(SaveLogin(r), 1);
  // Same host and port: different kinds and different addresses stay apart;
  // the device record keeps its bytes.
  EXPECT_EQ(ReadFile(),
            "<root><Item user=\"u\" psw=\"p\" server=\"cam\" port=\"554\" note=\"door\" "
            "kind=\"rtsp\" url=\"rtsp://cam:554/ch1?a=1&amp;b=2\"/>\n"
            "<Item user=\"u\" psw=\"p\" server=\"cam\" port=\"80\" note=\"\" kind=\"onvif\"/>\n"
            "<Item user=\"u\" psw=\"p\" server=\"cam\" port=\"554\" note=\"door\" "
            "kind=\"rtsp\" url=\"rtsp://cam:554/ch2\" suburl=\"rtsp://cam:554/ch2/sub\" "
            "transport=\"udp\"/>\n" +
                Line("ua", "pa", "cam", "554", "") + "</root>");
  LoadLastLogin();
  EXPECT_EQ(GetCurrentLoginSettings(), rtsp1);
  const std::vector<ServerRecord> saved = ReadSavedLogins();
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[0], rtsp1);
  EXPECT_EQ(saved[1], onvif);
  EXPECT_TRUE(saved[2].UsesUdp());
  EXPECT_EQ(saved[2], rtsp2);
  EXPECT_TRUE(saved[3].IsDevice());
  // Row 3 is the record from the older file, with no kind, which selects as a device record.
  ASSERT_EQ(SelectRecord(3), 1);
  EXPECT_TRUE(GetCurrentLoginSettings().IsDevice());
}

// Quote, ampersand and angle brackets become entities, and the two Chinese characters are stored
// as code-page bytes. LoadLastLogin reads the record back unchanged.
TEST_F(RecordStoreTest, SaveLoginEncodesValuesInGbk) {
  LoadLastLogin();
  const ServerRecord record = Record(u"me", u"a\"b", u"host", u"80", u"R&D <东门>");
  ASSERT_EQ(SaveLogin(record), 1);
  EXPECT_EQ(ReadFile(),
            "<root>" + Line("me", "a&quot;b", "host", "80", "R&amp;D &lt;\xb6\xab\xc3\xc5&gt;") +
                "</root>");
  SetCurrentLoginSettings({});
  LoadLastLogin();
  EXPECT_EQ(GetCurrentLoginSettings(), record);
}

// No LoadLastLogin ran, so the file is missing; SaveLogin returns 0 and does not create it.
TEST_F(RecordStoreTest, SaveLoginWithoutFileFails) {
  EXPECT_EQ(SaveLogin(Record(u"u", u"p", u"server", u"80", u"")), 0);
  EXPECT_FALSE(fs::exists(FilePath()));
}

TEST_F(RecordStoreTest, ManySavesKeepEveryRecord) {
  LoadLastLogin();
  const int count = 80;  // about 6000 bytes: beyond the first 2000 or 4000
  for (int i = 0; i < count; ++i) {
    const std::u16string n = Utf8ToWide(std::to_string(i));
    ASSERT_EQ(SaveLogin(Record(u"user" + n, u"pass" + n, u"host" + n, u"80", u"note " + n)), 1);
  }
  const std::vector<RecordListEntry> rows = ListRecords();
  ASSERT_EQ(rows.size(), size_t(count));
  // Newest first: the last save, host79, leads the list and the first, host0, is at index 79.
  EXPECT_EQ(rows.front().server, u"host79");
  EXPECT_EQ(rows.back().server, u"host0");
  EXPECT_EQ(DeleteRecord(count - 1), 0);  // the fake box says No; the file is rewritten in full
  ASSERT_EQ(SelectRecord(count - 1), 1);
  EXPECT_EQ(GetCurrentLoginSettings(), Record(u"user0", u"pass0", u"host0", u"80", u"note 0"));
}

// Saving a 150-character field stores 99 characters. LoadLastLogin and ListRecords then see 99 as
// well.
TEST_F(RecordStoreTest, ValuesAreCutTo99Characters) {
  LoadLastLogin();
  const std::u16string longText(150, u'x');
  ASSERT_EQ(SaveLogin(Record(longText, longText, longText, u"80", longText)), 1);
  LoadLastLogin();
  const ServerRecord current = GetCurrentLoginSettings();
  EXPECT_EQ(current.user.size(), 99u);
  EXPECT_EQ(current.password.size(), 99u);
  EXPECT_EQ(current.note.size(), 99u);
  EXPECT_EQ(ListRecords().at(0).server.size(), 99u);

  // A 300-character value written by hand is cut to 99 when it is read.
  const std::string longValue(300, 'y');
  WriteFile("<root>" + Line(longValue.c_str(), "p", "s", "1", "") + "</root>");
  ASSERT_EQ(SelectRecord(0), 1);
  EXPECT_EQ(GetCurrentLoginSettings().user, std::u16string(99, u'y'));
}

TEST_F(RecordStoreTest, ListRecordsStopsAtMissingAttribute) {
  WriteFile(
      "<root><Item server=a port=1 note=x/><Item server=b port=2/><Item server=c port=3 "
      "note=z/></root>");
  // Item b has no note, so the list ends after it and item c is never read.
  const std::vector<RecordListEntry> rows = ListRecords();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fields, 3);
  EXPECT_EQ(rows[1].server, u"b");
  EXPECT_EQ(rows[1].port, u"2");
  EXPECT_EQ(rows[1].fields, 2);
  // The only item lacks a server attribute, so the walk ends before the first row.
  WriteFile("<root><Item port=1/></root>");
  EXPECT_TRUE(ListRecords().empty());
}

TEST_F(RecordStoreTest, SelectRecord) {
  WriteFile("<root>" + Line("u1", "p1", "s1", "80", "n1") + Line("u2", "p2", "s2", "81", "n2") +
            "</root>");
  ASSERT_EQ(SelectRecord(1), 1);
  EXPECT_EQ(GetCurrentLoginSettings(), Record(u"u2", u"p2", u"s2", u"81", u"n2"));
  // A negative row falls back to the first record.
  ASSERT_EQ(SelectRecord(-1), 1);  // no row selected: the first
  EXPECT_EQ(GetCurrentLoginSettings(), Record(u"u1", u"p1", u"s1", u"80", u"n1"));
  ASSERT_EQ(SelectRecord(7), 1);  // nothing there: unchanged, still success
  EXPECT_EQ(GetCurrentLoginSettings().user, u"u1");
  fs::remove(FilePath());
  // A removed file reads as missing, so SelectRecord reports 0.
  EXPECT_EQ(SelectRecord(0), 0);
}

class DeleteRecordTest : public RecordStoreTest {
 protected:
  void SetUp() override {
    RecordStoreTest::SetUp();
    previous_ = SetMessageBoxService(&box_);
    WriteFile("<root>" + Line("u1", "p1", "s1", "80", "n1") + Line("u2", "p2", "s2", "81", "n2") +
              "</root>");
  }
  void TearDown() override {
    SetMessageBoxService(previous_);
    RecordStoreTest::TearDown();
  }
  ScriptedMessageBox box_;
  MessageBoxService* previous_ = nullptr;
};

// Answering No removes nothing, but the file is rewritten by the XML writer, so the line breaks
// between items are gone.
TEST_F(DeleteRecordTest, NoStillRewritesAsOneLine) {
  box_.Answer(kMessageBoxNo);
  EXPECT_EQ(DeleteRecord(1), 0);
  ASSERT_EQ(box_.shown().size(), 1u);
  EXPECT_EQ(box_.shown()[0].caption, u"Tip");
  EXPECT_EQ(box_.shown()[0].text, u"Are you sure delete s2");
  EXPECT_EQ(box_.shown()[0].buttons, MessageBoxButtons::kYesNo);
  EXPECT_EQ(ReadFile(), "<root>" + OneLine("u1", "p1", "s1", "80", "n1") +
                            OneLine("u2", "p2", "s2", "81", "n2") + "</root>");
  EXPECT_EQ(Mode(), 0600u);
}

// After the first Yes one record remains, so the current settings keep their user. After the
// second Yes the file is emptied and user, password, server and port are cleared, while the note
// "keep" stays.
TEST_F(DeleteRecordTest, YesRemovesAndLastRecordEmptiesSettings) {
  SetChineseTexts();
  SetCurrentLoginSettings(Record(u"u", u"p", u"s", u"1", u"keep"));
  box_.Answer(kMessageBoxYes);
  EXPECT_EQ(DeleteRecord(0), 1);
  EXPECT_EQ(box_.shown()[0].caption, u"提示");
  EXPECT_EQ(box_.shown()[0].text, u"确定删除s1");
  EXPECT_EQ(ReadFile(), "<root>" + OneLine("u2", "p2", "s2", "81", "n2") + "</root>");
  EXPECT_EQ(GetCurrentLoginSettings().user, u"u");

  box_.Answer(kMessageBoxYes);
  EXPECT_EQ(DeleteRecord(0), 1);
  EXPECT_EQ(ReadFile(), "<root></root>");
  EXPECT_EQ(GetCurrentLoginSettings(), Record(u"", u"", u"", u"", u"keep"));
}

// Row -1 skips the walk, so no question is asked, yet the file is still rewritten on one line.
TEST_F(DeleteRecordTest, NoRowAsksNothingAndRewrites) {
  EXPECT_EQ(DeleteRecord(-1), 0);
  EXPECT_TRUE(box_.shown().empty());
  EXPECT_EQ(ReadFile().find('\n'), std::string::npos);
  EXPECT_EQ(ListRecords().size(), 2u);
}

TEST_F(RecordStoreTest, WithoutMessageBoxServiceDeletesAreDeclined) {
  // With no message box service installed, the test expects the record to stay and the file to be
  // rewritten on one line.
  ScopedMessageBoxService defaultService(nullptr);
  WriteFile("<root>" + Line("u1", "p1", "s1", "80", "n1") + "</root>");
  EXPECT_EQ(DeleteRecord(0), 0);
  EXPECT_EQ(ReadFile(), "<root>" + OneLine("u1", "p1", "s1", "80", "n1") + "</root>");
}

TEST_F(RecordStoreTest, FifoInPlaceOfTheFileDoesNotHang) {
  // A FIFO takes the file's place. The non-blocking open and the regular-file check make every
  // call below return at once as unreadable.
  ASSERT_EQ(mkfifo(FilePath().c_str(), 0600), 0);
  LoadLastLogin();
  EXPECT_EQ(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")), 0);
  EXPECT_TRUE(ListRecords().empty());
  EXPECT_EQ(SelectRecord(0), 0);
  EXPECT_EQ(DeleteRecord(0), 0);
  struct stat info {};
  ASSERT_EQ(stat(FilePath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(DeleteRecordTest, ItemWithoutServerEndsTheWalkButIsKept) {
  // The walk stops at the second item, which has no server, so row 2 is never asked about. The
  // rewrite quotes every attribute value.
  WriteFile("<root><Item server=a/><Item user=x/><Item server=c/></root>");
  box_.Answer(kMessageBoxYes);
  EXPECT_EQ(DeleteRecord(2), 0);  // beyond the walk: no question
  EXPECT_TRUE(box_.shown().empty());
  EXPECT_EQ(ReadFile(), "<root><Item server=\"a\"/><Item user=\"x\"/><Item server=\"c\"/></root>");
}

// Files the store cannot use: each gives a result, never a crash, and no
// rewrite drops what the file held.
TEST_F(RecordStoreTest, DamagedFilesKeepTheirContent) {
  // Raw bytes, including zero bytes, kept as a fixed input for the binary case.
  static const char kBinary[] = "\x01\xff\xfe<\x80\x00zz<\x9f<<\x00\x01\x02\x03\xff\xfe>>";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"unknown entity", "<root>" + Line("u1", "secret&nbsp;", "s1", "80", "") + "</root>"},
      {"missing end tag", "<root><Item user=a psw=secret server=s port=1 note=n></root>"},
      {"nested too deep", std::string(3000, '<') + "a>"},
      {"binary", std::string(kBinary, sizeof(kBinary) - 1)},
      {"declaration around root",
       "<?xml version=\"1.0\"?><root>" + Line("u1", "secret", "s1", "80", "") + "</root>"},
      {"unclosed comment", "<root><!-- " + Line("u1", "secret", "s1", "80", "") + "</root>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    WriteFile(c.bytes);
    SetCurrentLoginSettings({});
    LoadLastLogin();
    // LoadLastLogin leaves unusable content byte for byte as it was.
    EXPECT_EQ(ReadFile(), c.bytes);
    EXPECT_EQ(GetCurrentLoginSettings(), ServerRecord{});
    EXPECT_EQ(SelectRecord(0), 1);
    EXPECT_EQ(GetCurrentLoginSettings(), ServerRecord{});
    EXPECT_TRUE(ListRecords().empty());
    ScriptedMessageBox box({kMessageBoxYes}, kMessageBoxYes);
    // Each case answers Yes, yet DeleteRecord still returns 0.
    ScopedMessageBoxService scoped(&box);
    EXPECT_EQ(DeleteRecord(0), 0);
    // SaveLogin writes the new record alone, after keeping the old content.
    ASSERT_EQ(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")), 1);
    EXPECT_EQ(ReadFile(), "<root>" + Line("n", "p", "new", "80", "") + "</root>");
    // Only the first kept copy, "record.dll.bak", can hold the original bytes once SaveLogin has
    // replaced record.dll.
    const std::string kept =
        fs::exists(folder_ + "/record.dll.bak") ? ReadFile("record.dll.bak") : ReadFile();
    EXPECT_EQ(kept, c.bytes);
  }
}

TEST_F(RecordStoreTest, KeptCopiesNeverReplaceEachOther) {
  // The content fails to parse, and "record.dll.bak" already exists from the line below, so the
  // new copy must go to "record.dll.bak1".
  WriteFile("garbage one <");
  WriteFile("<a></b", "record.dll.bak");
  ASSERT_EQ(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")), 1);
  EXPECT_EQ(ReadFile("record.dll.bak"), "<a></b");
  EXPECT_EQ(ReadFile("record.dll.bak1"), "garbage one <");
  struct stat info {};
  stat((folder_ + "/record.dll.bak1").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RecordStoreTest, HandEditedFilesAreRead) {
  // Written with a byte-order mark, mixed letter case in names, single, double and missing quotes,
  // CRLF line ends and a comment. The note is UTF-8 rather than the store's code page.
  WriteFile(
      "\xef\xbb\xbf  <ROOT>\r\n <item USER=admin psw='x y' server=\"10.1.1.1\" port=34598 "
      "note/>\r\n"
      " <!-- spare -->\r\n <Item server=b port=2 note=\"\xe4\xb8\x9c\"/></Root>");
  LoadLastLogin();
  EXPECT_EQ(GetCurrentLoginSettings(), Record(u"admin", u"x y", u"10.1.1.1", u"34598", u""));
  const std::vector<RecordListEntry> rows = ListRecords();
  ASSERT_EQ(rows.size(), 1u);  // the first Item has no note value, which ends the list
  // Not GBK (UTF-8 here): read without failing, as whatever GBK makes of it.
  ASSERT_EQ(SelectRecord(1), 1);
  EXPECT_EQ(GetCurrentLoginSettings().server, u"b");
  EXPECT_FALSE(GetCurrentLoginSettings().note.empty());
  // Saving keeps both records (the first lacks a user in the walk's sense only by its case).
  ASSERT_EQ(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")), 1);
  // The new record plus both records already in the file make three.
  EXPECT_EQ(ListRecords().size(), 3u);
}

TEST_F(RecordStoreTest, SaveLoginKeepsItemsWithoutUser) {
  WriteFile("<root><Item server=a port=1/><Item user=b server=b port=2/></root>");
  ASSERT_EQ(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")), 1);
  // Attributes the file lacked are written as empty values.
  EXPECT_EQ(ReadFile(), "<root>" + Line("n", "p", "new", "80", "") + Line("", "", "a", "1", "") +
                            Line("b", "", "b", "2", "") + "</root>");
}

TEST_F(RecordStoreTest, TextEndsAtZeroByte) {
  // The zero byte ends the text before the second Item, so only one row is listed.
  WriteFile(std::string("<root>") + Line("u1", "p1", "s1", "80", "") + std::string("\0", 1) +
            Line("u2", "p", "s", "1", "") + "</root>");
  EXPECT_EQ(ListRecords().size(), 1u);
}

TEST_F(RecordStoreTest, HugeFileIsRefusedAndNeverRewritten) {
  // One more byte than kRecordFileMaxBytes of padding alone, so the file is refused as too large.
  const std::string huge =
      "<root>" + Line("u", "p", "s", "1", "") + std::string(kRecordFileMaxBytes, ' ') + "</root>";
  WriteFile(huge);
  GetLog().Open(LogCreation::kCreateAlways, folder_);
  ScriptedMessageBox box({}, kMessageBoxYes);
  ScopedMessageBoxService scoped(&box);
  LoadLastLogin();
  EXPECT_EQ(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")), 0);
  EXPECT_TRUE(ListRecords().empty());
  EXPECT_EQ(SelectRecord(0), 0);
  EXPECT_EQ(DeleteRecord(0), 0);
  // Nothing touched the file, and the settings stay at their defaults.
  EXPECT_EQ(ReadFile(), huge);
  EXPECT_EQ(GetCurrentLoginSettings(), ServerRecord{});
  GetLog().Close();
  EXPECT_NE(ReadFile(kLogFileName).find("record.dll: larger than 1048576 bytes"),
            std::string::npos);
}

TEST_F(RecordStoreTest, PasswordsNeverReachTheLog) {
  GetLog().Open(LogCreation::kCreateAlways, folder_);
  // "&bad;" is an unknown entity, so parsing fails; the log must name only the error code and
  // position.
  WriteFile("<root><Item user=u psw=\"pw&bad;Secret\" server=s port=1 note=n/></root>");
  LoadLastLogin();
  SaveLogin(Record(u"u", u"TopSecret", u"s2", u"80", u""));
  // A missing end tag in a file that holds a password. Both saves keep the old content aside
  // before rewriting.
  WriteFile("<root><Item user=u psw=TopSecret server=s port=1 note=n></root>");
  SaveLogin(Record(u"u", u"TopSecret", u"s2", u"80", u""));
  GetLog().Close();
  const std::string log = ReadFile(kLogFileName);
  EXPECT_NE(log.find("parse error 11 at line 1, column 27"), std::string::npos);
  // "Secret" would match both the password in the file and the saved one.
  EXPECT_EQ(log.find("Secret"), std::string::npos);
}

// A rewrite that cannot write its temporary file (here the file size limit,
// which binds root as well, in a child process) leaves the old file as it was
// and no temporary file behind.
TEST_F(RecordStoreTest, FailedRewriteLeavesOldFile) {
  const std::string content = "<root>" + Line("u1", "p1", "s1", "80", "") + "</root>";
  WriteFile(content);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 0;
    // A zero file-size limit makes the first write to the temporary file fail; exit code 2 marks a
    // limit that could not be set.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    // Write failures are not reported to the caller.
    _exit(SaveLogin(Record(u"n", u"p", u"new", u"80", u"")) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // Exit code 0 means SaveLogin returned 1 even though its rewrite failed.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(), content);
  // The failed rewrite unlinked its temporary file, so only the record file remains.
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("record.dll"));
  EXPECT_EQ(ListRecords().size(), 1u);
}

TEST_F(RecordStoreTest, RecordsSurviveAKilledWriter) {
  LoadLastLogin();
  for (int i = 0; i < 20; ++i) {
    const std::u16string n = Utf8ToWide(std::to_string(i));
    ASSERT_EQ(SaveLogin(Record(u"u", u"p", u"base" + n, u"1", u"")), 1);
  }
  for (int round = 0; round < 5; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child alternates between two servers, x and y, forever, so a kill can land at any
      // point of a rewrite.
      for (int i = 0;; ++i) SaveLogin(Record(u"u", u"p", (i % 2) ? u"x" : u"y", u"1", u""));
    }
    // Each round waits longer, so the kill falls at a different point in the rewrite loop.
    usleep(20000 + 15000 * round);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::vector<RecordListEntry> rows = ListRecords();
    EXPECT_GE(rows.size(), 20u);
    // Since rename swaps whole files, the list always holds the 20 base records plus at most x and
    // y, and base0, the oldest, stays last.
    EXPECT_LE(rows.size(), 22u);
    EXPECT_EQ(rows.back().server, u"base0");
  }
  // Killed rewrites may leave temporary files, which LoadLastLogin deletes through
  // RemoveStaleRecordTempFiles.
  LoadLastLogin();  // clears what killed rewrites left behind
  EXPECT_THAT(FolderNames(), ::testing::ElementsAre("record.dll"));
}

TEST_F(RecordStoreTest, ReplaceAndRemoveSavedLoginKeepTheOtherRecords) {
  WriteFile("<root>" + Line("ua", "pa", "A", "80", "") + Line("ub", "pb", "B", "81", "") +
            Line("uc", "pc", "C", "82", "") + "</root>");
  // Edited in place; the edit now names C, so the older C record goes.
  ASSERT_TRUE(ReplaceSavedLogin(1, Record(u"ub", u"new", u"C", u"82", u"gate")));
  EXPECT_EQ(ReadFile(), "<root>" + Line("ua", "pa", "A", "80", "") +
                            Line("ub", "new", "C", "82", "gate") + "</root>");
  // After the first edit only two records are left, so row 2 is out of range.
  EXPECT_FALSE(ReplaceSavedLogin(2, Record(u"x", u"y", u"D", u"1", u"")));
  EXPECT_FALSE(RemoveSavedLogin(-1));
  ASSERT_TRUE(RemoveSavedLogin(0));
  EXPECT_EQ(ReadFile(), "<root>" + Line("ub", "new", "C", "82", "gate") + "</root>");
  ASSERT_TRUE(RemoveSavedLogin(0));
  // Removing the last record writes the 13-byte empty form.
  EXPECT_EQ(ReadFile(), "<root></root>");
  EXPECT_EQ(Mode(), 0600u);

  WriteFile("not records");  // nothing is rewritten over what cannot be read
  // Content without a root gives nullopt, so nothing is written.
  EXPECT_FALSE(RemoveSavedLogin(0));
  EXPECT_EQ(ReadFile(), "not records");
}

}  // namespace
}  // namespace tolvik
