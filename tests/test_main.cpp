/*
 * Supplies the test program's entry point and the temporary folder's creation and removal.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "test_support.h"

namespace lantern::testing {

TempFolder::TempFolder() {
  // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "lantern-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // With an error_code, a failed removal doesn't throw out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace lantern::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
