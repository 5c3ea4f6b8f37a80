#include "platform/files/listed_subdirectories.h"

#include <gtest/gtest.h>

namespace kelvaro::platform {
namespace {

using Subdirectories = std::vector<ListedSubdirectories::Subdirectory>;

// A listing as the view keeps it: its drive's root is /r.
void RememberAt(ListedSubdirectories& listed, char drive,
                const std::vector<std::string>& components,
                const std::string& below_root, Subdirectories subdirectories) {
  listed.Remember(ListingKey(drive, components),
                  std::make_shared<const std::string>(
                      below_root.empty() ? "/r" : "/r/" + below_root),
                  2, std::move(subdirectories));
}

// The listing of C:\TOP (host "top") shows A and B, that of C:\TOP\A shows
// DEEP; C:\ itself shows TOP. C:\LONGNA~1 is the long host name "Long
// Name", whose key its host name does not spell.
ListedSubdirectories ListedTree() {
  ListedSubdirectories listed;
  RememberAt(listed, 'C', {}, "", {{"TOP", "top", 1, 10}});
  RememberAt(listed, 'C', {"TOP"}, "top",
             {{"A", "a", 1, 11}, {"B", "B", 1, 12}});
  RememberAt(listed, 'C', {"TOP", "A"}, "top/a", {{"DEEP", "Deep", 1, 13}});
  RememberAt(listed, 'C', {"LONGNA~1"}, "Long Name", {{"SUB", "sub", 1, 14}});
  return listed;
}

std::string PathOf(const ListedSubdirectories::Place* place) {
  return place ? place->path_below_root + " " + std::to_string(place->inode)
               : "none";
}

TEST(ListedSubdirectoriesTest, FindsWhatAListingShowedByItsDosName) {
  const struct {
    char drive;
    std::vector<std::string> components;
    const char* expected;
  } cases[] = {
      {'C', {"TOP"}, "top 10"},
      {'C', {"top", "b"}, "top/B 12"},  // DOS names in any case
      {'C', {"TOP", "A", "DEEP"}, "top/a/Deep 13"},
      {'C', {"TOP", "C"}, "none"},  // not shown
      {'D', {"TOP"}, "none"},       // another drive
      {'C', {}, "none"},            // the root is no subdirectory
      {'C', {"TOP", "A", "DEEP", "X"}, "none"},
      {'C', {"LONGNA~1", "SUB"}, "Long Name/sub 14"},  // by its alias
      {'C', {"Long Name", "SUB"}, "none"},  // the exact spelling is another key
      {'C', {"LONG NAME", "SUB"}, "none"},
  };
  for (const auto& [drive, components, expected] : cases) {
    ListedSubdirectories listed = ListedTree();
    EXPECT_EQ(PathOf(listed.Find(drive, components)), expected)
        << drive << " " << components.size();
  }
}

// A walk enters directories in the order listed: once it finds one, the
// listings before that one's go, and it stays.
TEST(ListedSubdirectoriesTest, ListingsBeforeTheOneUsedGo) {
  ListedSubdirectories listed = ListedTree();
  EXPECT_EQ(PathOf(listed.Find('C', {"TOP", "A"})), "top/a 11");
  EXPECT_EQ(PathOf(listed.Find('C', {"TOP"})), "none");
  EXPECT_EQ(PathOf(listed.Find('C', {"TOP", "B"})), "top/B 12");
  EXPECT_EQ(PathOf(listed.Find('C', {"TOP", "A", "DEEP"})), "top/a/Deep 13");
  EXPECT_EQ(PathOf(listed.Find('C', {"TOP", "B"})), "none");
  listed.Drop();
  EXPECT_EQ(PathOf(listed.Find('C', {"TOP", "A", "DEEP"})), "none");
}

// What is held stays bounded, whatever the listings; what does not fit is
// simply not found, and room comes back as the walk moves on.
TEST(ListedSubdirectoriesTest, HoldsABoundedNumber) {
  ListedSubdirectories listed;
  Subdirectories many;
  for (int i = 0; i < 1000; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%04d", i);
    many.push_back({name, name, 1, static_cast<std::uint64_t>(i)});
  }
  RememberAt(listed, 'C', {"BIG"}, "big", many);
  RememberAt(listed, 'C', {"NEXT"}, "next", {{"SUB", "sub", 1, 5000}});
  EXPECT_EQ(PathOf(listed.Find('C', {"BIG", "D0000"})), "big/D0000 0");
  EXPECT_EQ(PathOf(listed.Find('C', {"BIG", "D0099"})), "big/D0099 99");
  EXPECT_EQ(PathOf(listed.Find('C', {"BIG", "D0999"})), "none");
  EXPECT_EQ(PathOf(listed.Find('C', {"NEXT", "SUB"})), "none");
  listed.Drop();
  RememberAt(listed, 'C', {"NEXT"}, "next", {{"SUB", "sub", 1, 5000}});
  EXPECT_EQ(PathOf(listed.Find('C', {"NEXT", "SUB"})), "next/sub 5000");
}

}  // namespace
}  // namespace kelvaro::platform
