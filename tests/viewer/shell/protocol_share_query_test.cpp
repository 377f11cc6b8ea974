// Tests of the protocol classes of the protocol pies (the rows over every direction: tests/viewer/user).
#include "viewer/query/protocol_share_query.h"

#include <gtest/gtest.h>

namespace {

TEST(ProtocolClassTest, StandardNumbersElseOther)
{
    const struct {
        const char* Protocol;
        const char* Class;
    } cases[] = {{"6", "TCP"},     {"17", "UDP"},   {"1", "ICMP"}, {"2", "OTHER"},   {"0", "OTHER"},
                 {"128", "OTHER"}, {"47", "OTHER"}, {"", "OTHER"}, {"tcp", "OTHER"}, {"99999999999", "OTHER"},
                 {" 6", "TCP"}, {"58", "ICMPV6"}};
    for (const auto& c : cases) EXPECT_EQ(ProtocolClass(c.Protocol).toStdString(), c.Class) << '"' << c.Protocol << '"';
}

}
