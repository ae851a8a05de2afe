// kesp_config_net on offline images of the three families (--root): every
// command as a script runs it, what it prints, which files it changes, and
// that it runs nothing. Fixtures: tests/fixtures/config_net/<family>, where
// eth0 is static (192.0.2.10/24 via 192.0.2.1) and eth1 uses DHCP.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "config_net_harness.h"

namespace {

using config_net_test::contains;
using config_net_test::Result;
using config_net_test::ToolRoot;

struct Family {
  const char* name;
  const char* title;       // as `show` names it
  const char* eth0File;    // the file that configures eth0
  const char* eth1File;    // the file that configures eth1
  std::vector<std::string> staticEth1;  // lines that file holds after the change below
  const char* proxyFile;   // the package manager's copy of the proxy
  const char* proxyLine;
};

const Family kFamilies[] = {
    {"debian", "Debian", "/etc/network/interfaces", "/etc/network/interfaces",
     {"iface eth1 inet static", "address 198.51.100.20", "netmask 255.255.255.0",
      "gateway 198.51.100.1", "iface eth1 inet6 static", "address 2001:db8:1::20"},
     "/etc/apt/apt.conf.d/99proxy", "Acquire::http::Proxy \"http://bob:pa%3Ass@proxy.lan:3128\";"},
    {"redhat", "Red Hat", "/etc/sysconfig/network-scripts/ifcfg-eth0",
     "/etc/sysconfig/network-scripts/ifcfg-eth1",
     {"BOOTPROTO=none", "IPADDR=198.51.100.20", "NETMASK=255.255.255.0", "GATEWAY=198.51.100.1",
      "IPV6ADDR=2001:db8:1::20/64"},
     "/etc/yum.conf", "proxy=http://bob:pa%3Ass@proxy.lan:3128"},
    {"suse", "SUSE", "/etc/sysconfig/network/ifcfg-eth0", "/etc/sysconfig/network/ifcfg-eth1",
     {"BOOTPROTO='static'", "IPADDR='198.51.100.20'", "NETMASK='255.255.255.0'",
      "IPADDR0='2001:db8:1::20'", "PREFIXLEN0='64'"},
     "/etc/sysconfig/proxy", "HTTP_PROXY=\"http://bob:pa%3Ass@proxy.lan:3128\""},
};

void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

class ConfigNetOffline : public ::testing::TestWithParam<Family> {
 protected:
  void TearDown() override {
    // An offline image is only read and written: no stand-in ever ran.
    EXPECT_EQ(root.recorded("/var/log/fake-net.log"), "");
    EXPECT_EQ(root.recorded("/var/log/hostname.log"), "");
    EXPECT_EQ(root.recorded("/var/log/ovf.log"), "");
    EXPECT_EQ(root.killallCalls(), "");
  }
  ToolRoot root{GetParam().name};
};

TEST_P(ConfigNetOffline, ShowsTheConfiguration) {
  const Result all = root.offline({"show"});
  ASSERT_EQ(all.status, 0) << all;
  EXPECT_EQ(all.out, std::string("interface files: ") + GetParam().title +
                         "\neth0: STATICV4\n    ipv4: 192.0.2.10/24 gateway 192.0.2.1\neth1: DHCPV4\n")
      << all;

  const Result one = root.offline({"show", "eth0", "--json"});
  ASSERT_EQ(one.status, 0) << one;
  EXPECT_TRUE(contains(one.out, "\"interfaces\":[{\"name\":\"eth0\",\"configured\":true,"
                                "\"mode\":\"STATICV4\",\"ipv4\":{\"address\":\"192.0.2.10\""))
      << one.out;
  EXPECT_TRUE(contains(one.out, "\"live\":false")) << one.out;

  const Result missing = root.offline({"show", "eth9"});
  EXPECT_EQ(missing.status, 1) << missing;
  EXPECT_TRUE(contains(missing.err, "eth9 is not configured")) << missing;
}

TEST_P(ConfigNetOffline, SetsAnInterfaceAndChangesOnlyItsFiles) {
  const Family& family = GetParam();
  const std::string eth0Before = root.read(family.eth0File);
  const Result set = root.offline({"set", "eth1", "--mode", "STATICV4+STATICV6", "--ipv4-address",
                                   "198.51.100.20/24", "--ipv4-gateway", "198.51.100.1",
                                   "--ipv6-address", "2001:db8:1::20"});
  ASSERT_EQ(set.status, 0) << set;
  EXPECT_EQ(set.out,
            "eth1: STATICV4+STATICV6, IPv4 198.51.100.20/24 gateway 198.51.100.1, IPv6 "
            "2001:db8:1::20/64, no IPv6 gateway (files of the image only)\n");
  const std::string written = root.read(GetParam().eth1File);
  for (const std::string& line : GetParam().staticEth1)
    EXPECT_TRUE(contains(written, line)) << line << "\n" << written;
  // Another interface's own file stays byte for byte.
  if (std::string(family.eth0File) != family.eth1File) {
    EXPECT_EQ(root.read(family.eth0File), eth0Before);
  }
  const Result shown = root.offline({"show", "eth1"});
  EXPECT_TRUE(contains(shown.out, "eth1: STATICV4+STATICV6\n    ipv4: 198.51.100.20/24 gateway "
                                  "198.51.100.1\n    ipv6: 2001:db8:1::20/64\n"))
      << shown;

  // Back to DHCP, and an interface the image does not configure yet.
  EXPECT_EQ(root.offline({"set", "eth1", "--mode", "dhcpv4"}).status, 0);
  EXPECT_TRUE(contains(root.offline({"show", "eth1"}).out, "eth1: DHCPV4\n"));
  const Result added = root.offline({"set", "eth2", "--mode", "DHCPV4"});
  ASSERT_EQ(added.status, 0) << added;
  EXPECT_TRUE(contains(root.offline({"show"}).out, "eth2: DHCPV4\n"));
  // The image is left without directories of the lock's and the journal's own.
  EXPECT_FALSE(kesp_test::fileExists(root.file("/run/kesp")));
  EXPECT_FALSE(kesp_test::fileExists(root.file("/var/lib/kesp")));
  // Read-only, without a journal: nothing to put back, and that is no failure.
  const std::string readOnly = "unshare -m --propagation private sh -c 'mount --bind " +
                               root.file("") + " " + root.file("") + " && mount -o remount,bind,ro " +
                               root.file("") + " && exec \"$0\" --root " + root.file("") +
                               " recover' " + KESP_CONFIG_NET_BINARY + " >/dev/null 2>&1";
  EXPECT_EQ(kesp_test::shell(readOnly), 0);
}

TEST_P(ConfigNetOffline, RefusesBadRequestsAndTouchesNothing) {
  const std::string before = root.read(GetParam().eth1File);
  const struct {
    std::vector<std::string> words;
    int status;
    const char* reason;
  } cases[] = {
      {{"set", "eth1", "--mode", "STATICV4", "--ipv4-address", "300.1.1.1/24"}, 2,
       "'300.1.1.1' is not an IPv4 address"},
      {{"set", "eth1", "--mode", "STATICV4", "--ipv4-address", "198.51.100.20"}, 2,
       "STATICV4 needs an IPv4 netmask"},
      {{"set", "eth1", "--mode", "DHCPV4", "--ipv4-gateway", "198.51.100.1"}, 2,
       "only used with STATICV4"},
      {{"set", "eth1", "--mode", "DHCP"}, 2, "'DHCP' is not a mode"},
      {{"set", "eth1;x", "--mode", "DHCPV4"}, 2, "not an interface name"},
      {{"set", "eth1", "--mode", "DHCPV6"}, 1, "needs a DHCPv6 client"},
      {{"move", "remove", "eth7"}, 1, "Cant remove: eth7"},
      {{"gateways", "eth0"}, 2, "cannot be used with --root"},
      {{"hostname", "web_1"}, 2, "'web_1' is not a host name"},
      {{"set", "eth1", "--mode", "STATICV4", "--ipv4-address", "192.0.2.0/24"}, 2,
       "'192.0.2.0/24' is the network's own address, not a host address"},
      {{"set", "eth1", "--mode", "STATICV4", "--ipv4-address", "192.0.2.255",
        "--ipv4-netmask", "255.255.255.0"}, 2,
       "'192.0.2.255/24' is the network's broadcast address, not a host address"},
      {{"move", "swap", "eth1", "eth1"}, 2, "'eth1' cannot be swapped with itself"},
      {{"dns", "192.0.2.53", "198.51.100.53", "192.0.2.53"}, 2,
       "the name server '192.0.2.53' is given twice"},
      {{"dns", "dns.example"}, 2, "'dns.example' is not a name server address"},
      {{"proxy", "set", "--host", "proxy.lan", "--port", "99999"}, 2, "not a port"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{}, 2, "the dialogue needs a terminal"},
  };
  for (const auto& c : cases) {
    const Result result = root.offline(c.words);
    EXPECT_EQ(result.status, c.status) << result;
    EXPECT_TRUE(contains(result.err, c.reason)) << c.reason << "\n" << result;
    EXPECT_EQ(result.out, "") << result;
  }
  EXPECT_EQ(root.read(GetParam().eth1File), before);
  EXPECT_EQ(root.read("/etc/resolv.conf"), "# written by the installer\nsearch example.lan\nnameserver 192.0.2.53\n");
}

// The image's name is in its own files, written through the library's writer.
TEST_P(ConfigNetOffline, SetsTheImagesHostName) {
  root.write("/etc/hostname", "installer\n");
  root.write("/etc/hosts", "127.0.0.1\tlocalhost\n127.0.1.1\tinstaller\n");
  EXPECT_EQ(root.offline({"hostname"}).out, "installer\n");
  const Result result = root.offline({"hostname", "web1.example.org"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out, "host name set to web1.example.org (files of the image only)\n");
  EXPECT_EQ(root.read("/etc/hostname"), "web1.example.org\n");
  EXPECT_EQ(root.read("/etc/hosts"), "127.0.0.1\tlocalhost\n127.0.1.1\tweb1.example.org web1\n");
  EXPECT_EQ(root.offline({"--json", "hostname"}).out, "{\"hostname\":\"web1.example.org\"}\n");
  root.write("/etc/hostname", "# no name yet\n");
  const Result empty = root.offline({"hostname"});
  EXPECT_EQ(empty.status, 1) << empty;
  EXPECT_NE(empty.err.find("/etc/hostname holds no name"), std::string::npos) << empty;
}

TEST_P(ConfigNetOffline, NameServers) {
  // The lines other than the name servers stay.
  const std::string kInstalled = "# written by the installer\nsearch example.lan\n";
  Result shown = root.offline({"dns"});
  EXPECT_EQ(shown.out, "nameserver 192.0.2.53\nowner: file\nsource: /etc/resolv.conf\n") << shown;
  ASSERT_EQ(root.offline({"dns", "192.0.2.60", "2001:db8::60"}).status, 0);
  EXPECT_EQ(root.read("/etc/resolv.conf"), kInstalled + "nameserver 192.0.2.60\nnameserver 2001:db8::60\n");
  shown = root.offline({"--json", "dns"});
  EXPECT_EQ(shown.out,
            "{\"nameservers\":[\"192.0.2.60\",\"2001:db8::60\"],\"owner\":\"file\","
            "\"source\":\"/etc/resolv.conf\"}\n")
      << shown;

  const Result staged = root.offline({"dns", "--pending", "192.0.2.61"});
  ASSERT_EQ(staged.status, 0) << staged;
  EXPECT_EQ(staged.out, "staged name servers 192.0.2.61 for the next interface change\n");
  EXPECT_EQ(root.read("/etc/resolv.conf.pending"), kInstalled + "nameserver 192.0.2.61\n");
  EXPECT_EQ(root.read("/etc/resolv.conf"), kInstalled + "nameserver 192.0.2.60\nnameserver 2001:db8::60\n");

  ASSERT_EQ(root.offline({"dns", "--clear"}).status, 0);
  EXPECT_EQ(root.read("/etc/resolv.conf"), kInstalled);
  EXPECT_EQ(root.offline({"dns"}).out, "no name servers\nowner: file\nsource: /etc/resolv.conf\n");
}

TEST_P(ConfigNetOffline, Proxy) {
  EXPECT_EQ(root.offline({"proxy"}).out, "no proxy\n");
  const Result set = root.offline(
      {"proxy", "set", "--host", "proxy.lan", "--port", "3128", "--user", "bob", "--password-stdin"},
      "pa:ss\n");
  ASSERT_EQ(set.status, 0) << set;
  EXPECT_EQ(set.err, "") << set;
  EXPECT_TRUE(contains(root.read("/etc/environment"), "http_proxy=http://bob:pa%3Ass@proxy.lan:3128\n"));
  EXPECT_TRUE(contains(root.read(GetParam().proxyFile), GetParam().proxyLine))
      << root.read(GetParam().proxyFile);
  const Result shown = root.offline({"proxy", "show", "--json"});
  EXPECT_EQ(shown.out, "{\"enabled\":true,\"host\":\"proxy.lan\",\"port\":3128,\"user\":\"bob\","
                       "\"password_set\":true}\n")
      << shown;
  EXPECT_FALSE(contains(shown.out + root.offline({"proxy"}).out, "pa:ss"));

  // Without --password-stdin the stored password stays.
  ASSERT_EQ(root.offline({"proxy", "set", "--host", "other.lan", "--user", "bob"}).status, 0);
  EXPECT_TRUE(contains(root.read("/etc/environment"), "http_proxy=http://bob:pa%3Ass@other.lan:80\n"));

  ASSERT_EQ(root.offline({"proxy", "clear"}).status, 0);
  EXPECT_FALSE(contains(root.read("/etc/environment"), "_proxy=http"));
  EXPECT_EQ(root.offline({"proxy"}).out, "no proxy\n");

  // The package manager's file cannot be replaced: the tool says so and which.
  ASSERT_EQ(unlink(root.file(GetParam().proxyFile).c_str()), 0);
  kesp_test::makeDirs(root.file(GetParam().proxyFile));
  const Result unwritten = root.offline({"proxy", "set", "--host", "proxy.lan"});
  EXPECT_EQ(unwritten.status, 1) << unwritten;
  EXPECT_TRUE(contains(unwritten.err, GetParam().proxyFile)) << unwritten;
}

TEST_P(ConfigNetOffline, MovesConfigurations) {
  Result result = root.offline({"move", "add", "eth3"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_EQ(result.out, "eth3: configured for DHCPV4\n");
  result = root.offline({"move", "swap", "eth0", "eth3"});
  ASSERT_EQ(result.status, 0) << result;
  const std::string shown = root.offline({"show"}).out;
  EXPECT_TRUE(contains(shown, "eth0: DHCPV4\n")) << shown;
  EXPECT_TRUE(contains(shown, "eth3: STATICV4\n    ipv4: 192.0.2.10/24")) << shown;
  result = root.offline({"move", "remove", "eth3"});
  ASSERT_EQ(result.status, 0) << result;
  EXPECT_FALSE(contains(root.offline({"show"}).out, "eth3"));
  result = root.offline({"move", "add", "eth0"});
  EXPECT_EQ(result.status, 1) << result;
  EXPECT_TRUE(contains(result.err, "move add failed\n  Cant add: eth0")) << result;
}

TEST_P(ConfigNetOffline, HelpForTheToolAndEachCommand) {
  const Result overview = root.offline({"--help"});
  ASSERT_EQ(overview.status, 0);
  EXPECT_EQ(overview.out.rfind("usage: kesp_config_net", 0), 0u);
  for (const char* command : {"show", "set", "dns", "gateways", "proxy", "move", "hostname"}) {
    const Result help = root.offline({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: kesp_config_net ") + command, 0), 0u) << help;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ConfigNetOffline, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           return std::string(info.param.name);
                         });

// A tree of no known family: the operator learns what was looked for, in
// every command that needs the interface files.
TEST(ConfigNetOfflineUnknown, SaysWhichFilesWereLookedFor) {
  kesp_test::TempDir empty;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"show"}, {"set", "eth0", "--mode", "DHCPV4"}, {"move", "add", "eth0"}}) {
    std::vector<std::string> all = {"--root", empty.path()};
    all.insert(all.end(), words.begin(), words.end());
    std::string command = "cd / && env LC_ALL=C " + config_net_test::quote(KESP_CONFIG_NET_BINARY);
    for (const std::string& word : all) command += " " + config_net_test::quote(word);
    const std::string err = kesp_test::shellOutput(command + " 2>&1 >/dev/null");
    EXPECT_EQ(err, "kesp_config_net: no Debian, Red Hat or SUSE network configuration was found "
                   "under the root " + empty.path() + " (looked for the directory /etc/network, "
                   "/etc/sysconfig/network-scripts or /etc/sysconfig/network)\n")
        << words[0];
  }
}

}  // namespace
