/*
 * Tests table selection by file name, and walk_paths on a temporary tree with mixed-case endings,
 * a dot folder, a dot file, symbolic links to a file and to a folder, and named paths that are
 * missing or have other endings. paths_of sorts the found paths and marks named ones, so the tests
 * do not depend on the order a folder is read in.
 */
#include "tabkit/file_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tabkit/tabkit_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FileWalk, PicksTablesByTheirEndingInAnyCase) {
  struct Case {
    const char* name;
    bool table;
  };
  // ".pt" and "pt" are rejected because a name must be longer than its ending; "roads.pt~" and
  // "x.tbl.bak" fail because only the final characters count.
  const Case cases[] = {
      {"roads.pt", true},  {"ROADS.PT", true}, {"a.Tbl", true},  {"b.ft", true},   {"c.FT", true},
      {".pt", false},      {"roads.ptc", false}, {"roads.txt", false}, {"pt", false}, {"roads.pt~", false},
      {"x.tbl.bak", false}, {"roads.p", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_table_name(c.name), c.table) << c.name;
}

// The paths a walk found, in its order.
std::vector<std::string> paths_of(const Walk& walk) {
  std::vector<std::string> paths;
  for (const WalkedFile& file : walk.files)
    paths.push_back(file.path + (file.named ? " (named)" : ""));
  // Sorting removes the folder-read order, which the filesystem decides.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A tree with every kind of entry the walk must tell apart.
class FileWalkTree : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(testing::TempDir()) / "file_walk_test";
    // Removes anything left by an earlier run, so stale files cannot show up in the walk.
    fs::remove_all(root);
    fs::create_directories(root / "sub" / "deeper");
    fs::create_directories(root / ".git");
    fs::create_directories(root / "real");
    for (const char* name : {"a.pt", "B.PT", "c.tbl", "d.ft", "notes.txt", "compiled.ptc", ".hidden.pt",
                             "sub/e.pt", "sub/deeper/f.Ft", ".git/g.pt", "real/h.pt"})
      tabkit_test::write_file((root / name).string(), "weight = 3\n");
    // Relative link targets resolve inside root: link.pt points to a.pt, and linked points to
    // real.
    fs::create_symlink("a.pt", root / "link.pt");
    fs::create_directory_symlink("real", root / "linked");
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
};

// .hidden.pt is found because only dot folders are skipped. Nothing comes from .git, link.pt or
// linked/, since links below a folder are not followed.
TEST_F(FileWalkTree, FindsTablesBelowAFolderWithoutLinksOrDotFolders) {
  Walk walk;
  walk_paths({root.string()}, &walk);
  const std::string r = root.string();
  std::vector<std::string> expected = {r + "/.hidden.pt", r + "/B.PT",  r + "/a.pt",
                                       r + "/c.tbl",      r + "/d.ft",  r + "/real/h.pt",
                                       r + "/sub/deeper/f.Ft", r + "/sub/e.pt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(paths_of(walk), expected);
  EXPECT_TRUE(walk.problems.empty());
}

// A given trailing slash is kept and not doubled when names are joined.
TEST_F(FileWalkTree, JoinsWithOneSlashAfterAFolderGivenWithOne) {
  Walk walk;
  walk_paths({root.string() + "/sub/"}, &walk);
  EXPECT_EQ(paths_of(walk), (std::vector<std::string>{root.string() + "/sub/deeper/f.Ft", root.string() + "/sub/e.pt"}));
}

// Named paths are taken whatever their ending, even when missing. The named folder link is
// followed, and its table is listed under the given path.
TEST_F(FileWalkTree, TakesNamedFilesWhateverTheirNamesAndFollowsNamedLinks) {
  Walk walk;
  const std::string r = root.string();
  walk_paths({r + "/notes.txt", r + "/link.pt", r + "/missing.pt", r + "/linked"}, &walk);
  EXPECT_EQ(paths_of(walk), (std::vector<std::string>{r + "/link.pt (named)", r + "/linked/h.pt",
                                                      r + "/missing.pt (named)", r + "/notes.txt (named)"}));
}

}  // namespace
