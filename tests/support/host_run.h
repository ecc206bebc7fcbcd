// End-to-end tests of one library as the host loads it: a product folder of
// the test's own, and each run of the program in a child process with a
// fresh host.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "host/host.h"
#include "support/child_run.h"
#include "support/product_folder.h"
#include "support/read_file.h"

template <vorlan::host::Flavour F>
class HostRunTest : public ::testing::Test {
 protected:
  // `folder`: the product folder's name under the test folder.
  explicit HostRunTest(std::string folder) : folder_(std::move(folder)) {}

  void SetUp() override { home_ = UseProductFolder(folder_); }
  void TearDown() override { std::filesystem::remove_all(home_); }

  // One run of the program: a child process whose fresh host loads the
  // library, then `body`.
  template <typename Body>
  void Run(Body body) {
    RunInChild([&] {
      host_ = std::make_unique<vorlan::host::Host>();
      if (host_->Load(F))
        body();
      else
        ADD_FAILURE() << host_->Error();
      host_.reset();
    });
  }

  // An export bound from the loaded library; a failure when it is missing.
  template <typename Fn>
  Fn Export(const char* name) {
    auto fn = host_->GetLibrary(F).template Bind<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  std::string folder_;
  std::filesystem::path home_;
  std::unique_ptr<vorlan::host::Host> host_;
};
