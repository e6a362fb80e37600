// The file half of dialogs on DOS names: the three lists, the OK processing
// of typed names and patterns, and choosing list items, on a folder made
// for each test and mapped as drive C: (and E:).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/dosservices.h"
#include "dos/dialogs.h"

namespace {

using list = std::vector<std::string>;

// Control indices of the dialog the fixture sets up by hand.
enum { NAME, PATH, FILES, DIRS, DRIVES, OK, CONTROLS };

class FileDialog : public ::testing::Test {
protected:
    std::string tmp, old;
    void SetUp() override
    {
        char buf[PATH_MAX];
        old = ::getcwd(buf, sizeof buf);
        char tpl[] = "/tmp/kkfdlgXXXXXX";
        ASSERT_NE(::mkdtemp(tpl), nullptr);
        tmp = tpl;
        for (const char* d : {"Sub1", "Sub1/Deep", "sub2", ".git", "E"}) mkdir(d);
        for (const char* f : {"B.TXT", "a.txt", "c.dat", ".hidden", "Sub1/x.txt", "E/e.txt"})
            touch(f);
        dos_resetdrives();
        dos_adddrive('C', tmp);
        dos_adddrive('E', tmp + "/E");
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        struct row {
            int16_t type;
            uint16_t id;
            size_t capacity;
        } rows[CONTROLS] = {{DLG_EDIT, 100, 0},    {DLG_STATIC, 101, 0}, {DLG_LIST, 152, 8192},
                            {DLG_LIST, 155, 4096}, {DLG_LIST, 156, 256}, {DLG_PUSHBUTTON, 102, 0}};
        for (int h = 0; h < CONTROLS; ++h) {
            mydialogs[h] = {rows[h].id, rows[h].id, rows[h].id, 0, rows[h].type};
            dosdpt[h] = dosdialog{};
            dosdpt[h].listcapacity = rows[h].capacity;
        }
        dialogcount = CONTROLS;
        dlgfilenameid = 100;
        dlgfilepathid = 101;
        dlgfilelistid = 152;
        dlgdirlistid = 155;
        dlgdisklistid = 156;
        dlgokid = 102;
        dlgrwflag = 0;
        szFileName = szFilePath = "";
        szFileSpec = "*.*";
        wFileAttr = 0;
    }
    void TearDown() override
    {
        ASSERT_EQ(::chdir(old.c_str()), 0);
        std::string cmd = "rm -rf '" + tmp + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        dos_resetdrives();
        dialogcount = 0;
    }
    void mkdir(const std::string& rel) { ASSERT_EQ(::mkdir((tmp + "/" + rel).c_str(), 0777), 0); }
    void touch(const std::string& rel) { std::ofstream(tmp + "/" + rel) << "x"; }
    static const list& items(int h) { return dosdpt[h].list; }
    static std::string text(int h) { return dosdpt[h].dosdtext; }
    // Types `name` into the name field and presses OK; 1 when the dialog stays open.
    static int ok(const std::string& name)
    {
        SetDlgItemTextx(100, name);
        return FileDlgProc(2, 102);
    }
    // Selects item `k` of list h and takes it.
    static void choose(int h, int k)
    {
        dosdpt[h].listselected = static_cast<int16_t>(k);
        listtoname(h, 100);
    }
};

TEST_F(FileDialog, InitialisationListsInNameOrder)
{
    FileDlgProc(1, 0);
    EXPECT_EQ(items(FILES), (list{"B.TXT", "a.txt", "c.dat"}));  // no hidden files, no folders
    EXPECT_EQ(items(DIRS), (list{"C:", " E", " Sub1", " sub2"}));
    EXPECT_EQ(items(DRIVES), (list{"C:", "E:"}));
    EXPECT_EQ(dosdpt[FILES].listmax, 3);
    EXPECT_EQ(text(PATH), "");  // the root: no drive, no backslash
    EXPECT_EQ(szFilePath, "");
    EXPECT_EQ(szFileExt, ".*");
}

TEST_F(FileDialog, InitialDirectoryAndPattern)
{
    szFilePath = "sub1\\deep";  // taken from the drive's root
    szFileSpec = "*.TXT";
    ASSERT_EQ(dos_chdir("C:\\E"), 0);
    FileDlgProc(1, 0);
    EXPECT_EQ(dos_getcwd(), "C:\\Sub1\\Deep");
    EXPECT_EQ(items(DIRS), (list{"C:", " Sub1", "  Deep"}));
    EXPECT_TRUE(items(FILES).empty());
    EXPECT_EQ(szFilePath, "Sub1\\Deep");
    EXPECT_EQ(text(PATH), "Sub1\\Deep");
}

TEST_F(FileDialog, ListsStopAtTheirBuffers)
{
    dosdpt[FILES].listcapacity = 13;  // "B.TXT" and "a.txt" need 6 bytes each, plus 1
    dosdpt[DRIVES].listcapacity = 4;  // room for one drive
    EXPECT_EQ(DlgDirListX("", "*.*", 152, 101, 0), 1);
    EXPECT_EQ(items(FILES), (list{"B.TXT", "a.txt"}));
    EXPECT_EQ(items(DRIVES), (list{"C:"}));
    dosdpt[FILES].listcapacity = 0;  // no buffer: nothing is listed
    EXPECT_EQ(DlgDirListX("", "*.*", 152, 101, 0), 0);
    EXPECT_EQ(DlgDirListX("", "*.*", 999, 101, 0), 0);  // no such list
}

TEST_F(FileDialog, AttributeMaskAddsHiddenFiles)
{
    EXPECT_EQ(DlgDirListX("", "*.*", 152, 101, FA_HIDDEN), 1);
    EXPECT_EQ(items(FILES), (list{".hidden", "B.TXT", "a.txt", "c.dat"}));
}

// Each typed name in read and write mode: whether the dialog stays open, the
// name field, the current directory and pattern afterwards.
TEST_F(FileDialog, OkProcessing)
{
    struct {
        const char* typed;
        int rw;
        int stays;
        const char* field;
        const char* cwd;
        const char* spec;
        list files;
    } cases[] = {
        {"*.DAT", 0, 1, "*.DAT", "C:\\", "*.DAT", {"c.dat"}},
        {"sub1\\*.*", 0, 1, "*.*", "C:\\Sub1", "*.*", {"x.txt"}},
        {"sub1\\", 0, 1, "*.*", "C:\\Sub1", "*.*", {"x.txt"}},  // the pattern is appended
        {"E:", 0, 1, "*.*", "E:\\", "*.*", {"e.txt"}},
        // not above the drive's root
        {"..\\..\\*.txt", 0, 1, "*.txt", "C:\\", "*.txt", {"B.TXT", "a.txt"}},
        {"A.TXT", 0, 0, "A.TXT", "C:\\", "*.*", {"B.TXT", "a.txt", "c.dat"}},
        {"new.txt", 0, 1, "new.txt", "C:\\", "*.*", {}},  // listed as a pattern
        {"new.txt", 1, 0, "new.txt", "C:\\", "*.*", {"B.TXT", "a.txt", "c.dat"}},
        {"sub1\\x.txt", 0, 0, "x.txt", "C:\\", "*.*", {"B.TXT", "a.txt", "c.dat"}},
        {"nodir\\x.txt", 1, 1, "nodir\\x.txt", "C:\\", "*.*", {"B.TXT", "a.txt", "c.dat"}},
        {"sub1", 0, 1, "sub1", "C:\\", "*.*", {}},  // a folder is not a file
        {"", 1, 1, "", "C:\\", "*.*", {"B.TXT", "a.txt", "c.dat"}},
        {"a?b\\x", 1, 1, "x", "C:\\", "x", {}},  // a wildcard in the directory part
    };
    for (const auto& c : cases) {
        FileDlgProc(1, 0);
        dlgrwflag = static_cast<int16_t>(c.rw);
        mydialogs[OK].mydlgstatus = 0;
        EXPECT_EQ(ok(c.typed), c.stays) << c.typed;
        EXPECT_EQ(mydialogs[OK].mydlgstatus, !c.stays) << c.typed;
        EXPECT_EQ(text(NAME), c.field) << c.typed;
        EXPECT_EQ(dos_getcwd(), c.cwd) << c.typed;
        EXPECT_EQ(szFileSpec, c.spec) << c.typed;
        EXPECT_EQ(items(FILES), c.files) << c.typed;
        TearDown();
        SetUp();
    }
}

TEST_F(FileDialog, NameWithDirectoryShowsThatDirectory)
{
    FileDlgProc(1, 0);
    EXPECT_EQ(ok("Sub1\\X.TXT"), 0);
    EXPECT_EQ(text(PATH), "Sub1");
    EXPECT_EQ(szFilePath, "Sub1");
    EXPECT_EQ(text(NAME), "X.TXT");
    EXPECT_EQ(szFileName, "X.TXT");
}

TEST_F(FileDialog, ChoosingListItems)
{
    FileDlgProc(1, 0);
    choose(FILES, 1);
    EXPECT_EQ(text(NAME), "a.txt");
    choose(DIRS, 2);  // " Sub1"
    EXPECT_EQ(dos_getcwd(), "C:\\Sub1");
    EXPECT_EQ(items(DIRS), (list{"C:", " Sub1", "  Deep"}));
    EXPECT_EQ(items(FILES), (list{"x.txt"}));
    EXPECT_EQ(text(NAME), "*.*");
    EXPECT_EQ(dosdpt[DIRS].listselected, 32001);
    choose(DIRS, 2);  // "  Deep"
    EXPECT_EQ(dos_getcwd(), "C:\\Sub1\\Deep");
    choose(DIRS, 1);  // back up to " Sub1"
    EXPECT_EQ(dos_getcwd(), "C:\\Sub1");
    choose(DRIVES, 1);  // "E:": its root
    EXPECT_EQ(dos_getcwd(), "E:\\");
    EXPECT_EQ(text(PATH), "");
    EXPECT_EQ(items(FILES), (list{"e.txt"}));
    choose(DIRS, 0);  // "E:"
    EXPECT_EQ(dos_getcwd(), "E:\\");
    dosdpt[FILES].listselected = 32001;  // no selection: nothing happens
    SetDlgItemTextx(100, "kept");
    listtoname(FILES, 100);
    EXPECT_EQ(text(NAME), "kept");
}

TEST_F(FileDialog, OkWithoutNameFieldCloses)
{
    dlgfilenameid = 0;
    EXPECT_EQ(FileDlgProc(2, 102), 0);
    EXPECT_EQ(mydialogs[OK].mydlgstatus, 1);
}

}  // namespace
