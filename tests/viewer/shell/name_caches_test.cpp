// Tests of the service labels: ov_service's names, then the collector's port names (site, fixed, defaults), then the port number.
#include "viewer/query/name_caches.h"
#include "support/qt_application.h"
#include "support/viewer_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceLabelTest, OvServiceFirstThenTheCollectorsPortNamesThenTheNumber)
{
    TestApplication();
    TViewerFixture fixture;
    fixture.ReplaceServices("('443','https'),('993','imaps-local'),('I135','ND-SOLICIT'),('135','LOCSVC')");
    TPortNameTable ports;
    ports.LoadFromText("imaps 993/tcp\nms-wbt-server 3389/tcp\nlocal-printer 9100/tcp\n");
    TPortNameTable defaults;
    defaults.LoadFromText("www 80/tcp\nimap 143/tcp\njetdirect 9100/tcp\n");
    TTrafficStore database{fixture.Path(), {TStoreMode::Viewer}};
    TServiceNameCache cache(database, ports, defaults);
    const struct {
        const char* Protocol;
        const char* Service;
        const char* Type;
        const char* Name;
    } cases[] = {
        {"6", "443", "TCP", "https"},            // ov_service
        {"6", "993", "TCP", "imaps-local"},      // ov_service wins over the port table
        {"6", "3389", "TCP", "ms-wbt-server"},   // the collector's port table
        {"6", "9100", "TCP", "local-printer"},   // the site's port table before the defaults
        {"17", "53", "UDP", "DNS"},              // the collector's well-known services
        {"6", "80", "TCP", "HTTP"},              // the well-known services before the defaults
        {"6", "143", "TCP", "imap"},             // the shipped default names
        {"6", "8000", "TCP", "8000"},            // named nowhere: the number
        {"17", "70000", "UDP", "70000"},
        {"1", "8", "ICMP", "TYPE8"},
        {"58", "135", "ICMPV6", "ND-SOLICIT"},   // ov_service's name of the type, not of port 135
        {"58", "128", "ICMPV6", "ECHO"},         // the collector's name of the type
        {"58", "200", "ICMPV6", "TYPE200"},      // named nowhere
        {"58", "x", "ICMPV6", "TYPEx"},
        {"47", "0", "", ""},
    };
    for (const auto& c : cases) {
        const TServiceLabel label = cache.Label(c.Protocol, c.Service);
        EXPECT_EQ(label.Type, c.Type) << c.Protocol << "/" << c.Service;
        EXPECT_EQ(label.Name, c.Name) << c.Protocol << "/" << c.Service;
    }
}

}
