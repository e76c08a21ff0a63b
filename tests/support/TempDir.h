// A fresh folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace ry::test {

// The name joins the prefix, the process id, the suite and the test, so parallel runs get separate
// folders; remove_all first clears anything an earlier run left under that exact name.
inline std::filesystem::path freshTestFolder(const std::string& prefix) {
  // current_test_info is null outside a running test, so this must only be called from within one.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir =
      std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                                info->test_suite_name() + "-" + info->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace ry::test
