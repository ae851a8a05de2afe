// kesp_config_net export and apply on the three families: an exported state
// applies as no change at all, a changed one as one change that --check and
// --diff foretell exactly, a bad one not at all; live, only the interfaces
// whose configuration changes are restarted, together.

#include <gtest/gtest.h>

#include <string>

#include "config_net_harness.h"

namespace {

using config_net_test::contains;
using config_net_test::quote;
using config_net_test::Result;
using config_net_test::ToolRoot;

struct Family {
  const char* name;
  const char* eth0File;
};

const Family kFamilies[] = {{"debian", "/etc/network/interfaces"},
                            {"redhat", "/etc/sysconfig/network-scripts/ifcfg-eth0"},
                            {"suse", "/etc/sysconfig/network/ifcfg-eth0"}};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

const char kUnchangedResult[] = "{\"changed\":false,\"files\":[],\"restarted\":[]}\n";

const char kChanged[] =
    R"({"interfaces":{"eth0":{"mode":"STATICV4+STATICV6","ipv4":{"address":"198.51.100.20",)"
    R"("prefix":24,"gateway":"198.51.100.1"},"ipv6":{"address":"2001:db8:1::20","prefix":64}},)"
    R"("eth2":{"mode":"STATICV4","ipv4":{"address":"203.0.113.5","prefix":24}}},)"
    R"("dns":["192.0.2.54"],"hostname":"kesp1.example.org",)"
    R"("proxy":{"host":"proxy.example.net","port":3128,"user":"kesp"}})";

/// Every file of a tree, byte for byte, with its mode: what "unchanged" means.
std::string treeState(const std::string& root) {
  return kesp_test::shellOutput("cd " + quote(root) +
                                " && find . -printf '%p %m %l\\n' | sort && find . -type f | sort | xargs md5sum");
}

class ConfigNetState : public ::testing::TestWithParam<Family> {
 protected:
  Result apply(const std::string& document, std::vector<std::string> options) {
    kesp_test::writeFile(documents.path() + "/state.json", document);
    options.insert(options.begin(), "apply");
    options.push_back(documents.path() + "/state.json");
    return root.offline(options, "secret\n");
  }
  ToolRoot root{GetParam().name};
  kesp_test::TempDir documents;
};

TEST_P(ConfigNetState, ExportThenApplyChangesNothing) {
  const Result exported = root.offline({"export"});
  ASSERT_EQ(exported.status, 0) << exported;
  EXPECT_TRUE(contains(exported.out, "\"eth0\":{\"mode\":\"STATICV4\",\"ipv4\":{\"address\":"
                                     "\"192.0.2.10\",\"prefix\":24,\"gateway\":\"192.0.2.1\"}}"))
      << exported;
  const std::string before = treeState(root.path());
  const Result applied = apply(exported.out, {"--json"});
  ASSERT_EQ(applied.status, 0) << applied;
  EXPECT_EQ(applied.out, kUnchangedResult);
  EXPECT_EQ(treeState(root.path()), before);
}

TEST_P(ConfigNetState, CheckAndDiffForetellTheOneChange) {
  const std::string before = treeState(root.path());
  const Result check = apply(kChanged, {"--check", "--json"});
  ASSERT_EQ(check.status, 0) << check;
  EXPECT_TRUE(contains(check.out, "{\"changed\":true,\"files\":[")) << check;
  EXPECT_EQ(treeState(root.path()), before) << "--check changed the image";

  const std::string eth0Before = root.read(GetParam().eth0File);
  const Result applied = apply(kChanged, {"--diff", "--password-stdin"});
  ASSERT_EQ(applied.status, 0) << applied;
  EXPECT_TRUE(contains(applied.out, std::string("--- a") + GetParam().eth0File + "\n+++ b" +
                                        GetParam().eth0File + "\n@@ "))
      << applied;
  EXPECT_TRUE(contains(applied.out, "http://kesp:********@proxy.example.net:3128")) << applied;
  EXPECT_FALSE(contains(applied.out, "secret")) << applied;
  EXPECT_TRUE(contains(root.read("/etc/environment"), "http://kesp:secret@proxy.example.net:3128"));
  EXPECT_TRUE(contains(applied.out, "changed " + std::string(GetParam().eth0File) + "\n")) << applied;
  EXPECT_NE(root.read(GetParam().eth0File), eth0Before);
  EXPECT_FALSE(root.exists("/var/lib/kesp/change.journal"));

  // What was applied is what is exported; applying it again changes nothing.
  const Result exported = root.offline({"export"});
  EXPECT_TRUE(contains(exported.out, R"("eth2":{"mode":"STATICV4","ipv4":{"address":"203.0.113.5","prefix":24}})"))
      << exported;
  EXPECT_TRUE(contains(exported.out, R"("dns":["192.0.2.54"],"hostname":"kesp1.example.org",)"
                                     R"("proxy":{"host":"proxy.example.net","port":3128,"user":"kesp"}})"))
      << exported;
  const std::string after = treeState(root.path());
  EXPECT_EQ(apply(kChanged, {"--json"}).out, kUnchangedResult);
  EXPECT_EQ(apply(exported.out, {"--json"}).out, kUnchangedResult);
  EXPECT_EQ(treeState(root.path()), after);
  // The stored password stays when the document gives none.
  EXPECT_TRUE(contains(root.read("/etc/environment"), "http://kesp:secret@"));
}

TEST_P(ConfigNetState, ABadDocumentChangesNothing) {
  const std::string before = treeState(root.path());
  struct {
    const char* document;
    int status;
    const char* message;
  } rows[] = {
      {R"({"interfaces":{"eth0":{"mode":"STATICV4","ipv4":{"address":"192.0.2.300","prefix":24}}},"dns":["192.0.2.1"]})",
       1, "  interfaces.eth0.ipv4.address: '192.0.2.300' is not an IPv4 address"},
      {R"({"interfaces":{"eth0":{"mode":"DHCPV6"}}})", 1, "  interfaces.eth0.mode: DHCPv6 needs a DHCPv6 client"},
      {R"({"dns":["192.0.2.1"],)", 2, "the document is no JSON: line 1, column 22: "},
  };
  for (const auto& row : rows) {
    const Result result = apply(row.document, {});
    EXPECT_EQ(result.status, row.status) << result;
    EXPECT_TRUE(contains(result.err, row.message)) << result;
  }
  EXPECT_EQ(treeState(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Families, ConfigNetState, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           return std::string(info.param.name);
                         });

// Live: eth0 and eth2 change, eth1 does not; the two are taken down together
// before the files change and brought up together after.
TEST(ConfigNetStateLive, OnlyChangedInterfacesRestartTogether) {
  KESP_SKIP_UNLESS_ROOT();
  kesp_test::NetNamespace ns;
  for (const char* iface : {"eth0", "eth1", "eth2"}) ns.addVeth(iface);
  ToolRoot root("debian");
  kesp_test::TempDir documents;
  const std::string document = documents.path() + "/state.json";
  kesp_test::writeFile(document, kChanged);
  Result result = root.live(ns, {"apply", "--json", document});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_TRUE(contains(result.out, "\"restarted\":[\"eth0\",\"eth2\"],\"hostname\":true}")) << result;
  EXPECT_EQ(root.recorded("/var/log/fake-net.log"), "ifdown eth0\nifdown eth2\nifup eth0\nifup eth2\n");
  EXPECT_TRUE(contains(ns.execOutput("ip -o addr show dev eth0"), "inet 198.51.100.20/24"));
  EXPECT_TRUE(contains(ns.execOutput("ip -o addr show dev eth2"), "inet 203.0.113.5/24"));
  EXPECT_EQ(root.recorded("/var/log/hostname.log"), "args:kesp1.example.org\n");
  result = root.live(ns, {"apply", "--json", "--check", document});
  EXPECT_TRUE(contains(result.out, "\"files\":[],\"restarted\":[]")) << result;
  EXPECT_EQ(root.recorded("/var/log/fake-net.log"), "ifdown eth0\nifdown eth2\nifup eth0\nifup eth2\n");

  // One interface whose address never comes: every file of the change goes
  // back, name servers included, and both are restarted with the old files.
  root.write("/etc/fake-unreachable", "203.0.113.6\n");
  root.write("/etc/fake-dhcp/eth0", "198.51.100.30/24");
  const std::string interfaces = root.read("/etc/network/interfaces");
  const std::string resolver = root.read("/etc/resolv.conf");
  kesp_test::writeFile(document, R"({"interfaces":{"eth0":{"mode":"DHCPV4"},"eth2":{"mode":"STATICV4",)"
                                 R"("ipv4":{"address":"203.0.113.6","prefix":24}}},"dns":["192.0.2.55"]})");
  result = root.live(ns, {"apply", "--wait", "0", document});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_TRUE(contains(result.err, "Network FAILED to restart using new parameters eth2")) << result;
  EXPECT_EQ(root.read("/etc/network/interfaces"), interfaces);
  EXPECT_EQ(root.read("/etc/resolv.conf"), resolver);
  EXPECT_TRUE(contains(root.recorded("/var/log/fake-net.log"),
                       "ifdown eth0\nifdown eth2\nifup eth0\nifup eth2\n"
                       "ifdown eth0\nifup eth0\nifdown eth2\nifup eth2\n"));
}

}  // namespace
