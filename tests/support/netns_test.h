// GoogleTest fixture around a veth pair between two test namespaces.
#pragma once

#include "support/netns_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace netns {

// GoogleTest fixture: skips when namespaces are unavailable, fails when they cannot be made. A
// fixture of an IPv6-only pair passes Family::Ipv6Only.
class NetnsTest : public ::testing::Test {
protected:
    explicit NetnsTest(Family family = Family::Ipv4) : family_(family) {}

    void SetUp() override
    {
        const std::string why = Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        pair_ = std::make_unique<VethPair>(family_);
        ASSERT_TRUE(pair_->Ok()) << "could not create the test namespaces";
    }

    const Side& A() const { return pair_->A(); }
    const Side& B() const { return pair_->B(); }
    const VethPair& Pair() const { return *pair_; }

private:
    Family family_;
    std::unique_ptr<VethPair> pair_;
};

} // namespace netns
