// The contract every byte stream keeps, as parameterized tests over a factory. A stream type joins by
// instantiating the suite in its own test file:
//
//   INSTANTIATE_TEST_SUITE_P(FileFlow, FlowContract, testing::Values(FlowMaker{"file", [] { ... }}));
//
// The factory returns a flow that is open for reading and writing, may grow and is empty.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "framework/pmk_flow.h"

using pmk::cFlow;

struct FlowMaker {
  std::string name;
  std::function<std::unique_ptr<cFlow>()> open_empty;
};

inline void PrintTo(const FlowMaker& maker, std::ostream* os) { *os << maker.name; }

class FlowContract : public testing::TestWithParam<FlowMaker> {
 protected:
  void SetUp() override {
    flow_ = GetParam().open_empty();
    ASSERT_NE(flow_, nullptr);
    ASSERT_TRUE(flow_->IsOpened());
    ASSERT_EQ(flow_->Size(), 0);
  }

  // Writes the text at the position and checks that it all went.
  void Put(const std::string& bytes) {
    ASSERT_TRUE(flow_->Write(bytes.data(), int32_t(bytes.size())));
  }

  // The whole content, read from the start; the position is left at the end.
  std::string Content() {
    const int64_t size = flow_->Size();
    std::string bytes(size_t(size > 0 ? size : 0), '?');
    EXPECT_TRUE(flow_->Seek(0));
    if (size > 0) { EXPECT_TRUE(flow_->Read(bytes.data(), int32_t(size))); }
    return bytes;
  }

  std::unique_ptr<cFlow> flow_;
};
