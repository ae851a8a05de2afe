// setProxy, getProxy and setProxyPreservingPassword on system roots of each
// family, with the written files read back by the programs that read them.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "kesp/interface_files.h"
#include "kesp/proxy.h"
#include "test_support.h"

using kesp_test::LogCapture;
using kesp_test::SystemRoot;
using kesp_test::TempDir;

namespace {

const char* const kEnvironment = "/etc/environment";
const char* const kAptConf = "/etc/apt/apt.conf";
const char* const kAptPart = "/etc/apt/apt.conf.d/99proxy";
const char* const kYumConf = "/etc/yum.conf";
const char* const kSuseProxy = "/etc/sysconfig/proxy";
const char* const kLocalNames = "localhost,127.0.0.1,127.0.1.1";

struct Family {
  const char* name;
  KESP::OsFlavour flavour;
  const char* marker;  // the directory that makes the root this family
};

const Family kFamilies[] = {
    {"Debian", KESP::FLAVOUR_DEBIAN, "/etc/network"},
    {"Red Hat", KESP::FLAVOUR_REDHAT, "/etc/sysconfig/network-scripts"},
    {"SUSE", KESP::FLAVOUR_SUSE, "/etc/sysconfig/network"},
};

void makeFamily(const SystemRoot& root, const Family& family) {
  kesp_test::makeDirs(root / family.marker);
  if (family.flavour == KESP::FLAVOUR_DEBIAN) kesp_test::makeDirs(root / "/etc/apt/apt.conf.d");
  ASSERT_EQ(family.flavour, KESP::getOsFlavour());
}

std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

/// What a clean bash gets in `variable` after sourcing the file.
std::string sourcedValue(const std::string& file, const std::string& variable) {
  return kesp_test::shellOutput("env -i bash -c '. \"$1\" && printf %s \"${!2}\"' _ " +
                                quoted(file) + " " + quoted(variable));
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool haveAptConfig() { return kesp_test::shell("command -v apt-config >/dev/null 2>&1") == 0; }

std::set<std::string> aptDump(const TempDir& dir, const std::string& mainFile) {
  kesp_test::makeDirs(dir / "parts");
  // Only the given file and no drop-in directory: the machine's own APT
  // configuration stays out of what is compared.
  kesp_test::writeFile(dir / "bootstrap", "Dir::Etc::main \"" + mainFile +
                                              "\";\nDir::Etc::parts \"" + dir / "parts" +
                                              "\";\n");
  std::istringstream dump(
      kesp_test::shellOutput("env -i APT_CONFIG=" + quoted(dir / "bootstrap") + " apt-config dump"));
  std::set<std::string> lines;
  for (std::string line; std::getline(dump, line);) lines.insert(line);
  return lines;
}

std::string aptKeyOf(const std::string& line) { return line.substr(0, line.find(' ')); }

/// The options that APT reads from the file beyond its defaults, leaving out
/// the bootstrap's own setting and the tree nodes above the file's keys.
std::set<std::string> aptOptionsOf(const std::string& file) {
  TempDir dir;
  kesp_test::writeFile(dir / "empty", "");
  std::set<std::string> baseline = aptDump(dir, dir / "empty");
  std::set<std::string> added;
  for (const std::string& line : aptDump(dir, file)) {
    if (baseline.count(line) == 0 && aptKeyOf(line) != "Dir::Etc::main") added.insert(line);
  }
  std::set<std::string> options;
  for (const std::string& line : added) {
    bool isNode = false;
    for (const std::string& other : added) {
      if (other.compare(0, aptKeyOf(line).size() + 2, aptKeyOf(line) + "::") == 0) isNode = true;
    }
    if (!isNode) options.insert(line);
  }
  return options;
}

std::set<std::string> aptProxyOption(const std::string& url) {
  return {"Acquire::http::Proxy \"" + url + "\";", "Acquire::https::Proxy \"" + url + "\";",
          "Acquire::ftp::Proxy \"" + url + "\";"};
}

/// Checks the family's package-manager file against the URL written.
void expectPackageManagerHolds(const SystemRoot& root, const Family& family,
                               const std::string& url) {
  switch (family.flavour) {
    case KESP::FLAVOUR_DEBIAN:
      EXPECT_FALSE(kesp_test::fileExists(root / kAptConf));
      if (haveAptConfig()) {
        EXPECT_EQ(aptProxyOption(url), aptOptionsOf(root / kAptPart));
      }
      EXPECT_EQ("Acquire::http::Proxy \"" + url + "\";\nAcquire::https::Proxy \"" + url +
                    "\";\nAcquire::ftp::Proxy \"" + url + "\";\n",
                root.read(kAptPart));
      break;
    case KESP::FLAVOUR_REDHAT:
      EXPECT_EQ(url.empty() ? "[main]\n" : "[main]\nproxy=" + url + "\n", root.read(kYumConf));
      break;
    case KESP::FLAVOUR_SUSE:
      EXPECT_EQ(url.empty() ? "no" : "yes", sourcedValue(root / kSuseProxy, "PROXY_ENABLED"));
      for (const char* key : {"HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY"})
        EXPECT_EQ(url, sourcedValue(root / kSuseProxy, key)) << key;
      break;
    default:  // the families whose proxy file these rows do not cover
      break;
  }
}

TEST(ProxyTest, CredentialsComeBackAsTheyWentInOnEveryFamily) {
  struct Case {
    const char* label;
    std::string port, user, password;
    std::string url, readPort;
  } cases[] = {
      {"host and port", "3128", "", "", "http://proxy.lan:3128", "3128"},
      {"port defaulted", "", "", "", "http://proxy.lan:80", "80"},
      {"user only", "8080", "op@corp:x", "", "http://op%40corp%3Ax@proxy.lan:8080", "8080"},
      {"reserved bytes and blanks", "8080", "a b@c", "p:w@ %41%",
       "http://a%20b%40c:p%3Aw%40%20%2541%25@proxy.lan:8080", "8080"},
      {"non-ASCII", "1", "\xc3\xa9l\xc3\xa8ve", "\xe9t\xe9\xff",
       "http://%C3%A9l%C3%A8ve:%E9t%E9%FF@proxy.lan:1", "1"},
      {"shell and APT syntax in credentials", "65535", "$(id)`id`", "\";x \"y\\",
       "http://%24%28id%29%60id%60:%22%3Bx%20%22y%5C@proxy.lan:65535", "65535"},
  };
  for (const Family& family : kFamilies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(family.name) + ": " + c.label);
      SystemRoot root;
      makeFamily(root, family);
      if (family.flavour == KESP::FLAVOUR_REDHAT) root.write(kYumConf, "[main]\n");
      ASSERT_TRUE(KESP::setProxy("proxy.lan", c.port, c.user, c.password));

      std::string host = "x", port = "x", user = "x", password = "x";
      EXPECT_TRUE(KESP::getProxy(host, port, user, password));
      EXPECT_EQ("proxy.lan", host);
      EXPECT_EQ(c.readPort, port);
      EXPECT_EQ(c.user, user);
      EXPECT_EQ(c.password, password);

      for (const char* key : {"http_proxy", "https_proxy", "ftp_proxy"})
        EXPECT_EQ(c.url, sourcedValue(root / kEnvironment, key)) << key;
      EXPECT_EQ(kLocalNames, sourcedValue(root / kEnvironment, "no_proxy"));
      expectPackageManagerHolds(root, family, c.url);
    }
  }
}

TEST(ProxyTest, EmptyHostRemovesTheProxyOnEveryFamily) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.name);
    SystemRoot root;
    makeFamily(root, family);
    root.write(kEnvironment, "LANG=C\nno_proxy=10.0.0.0/8\n");
    if (family.flavour == KESP::FLAVOUR_REDHAT) root.write(kYumConf, "[main]\n");
    ASSERT_TRUE(KESP::setProxy("old", "1", "u", "p"));
    ASSERT_TRUE(KESP::setProxy("", "3128", "u", "p"));

    EXPECT_EQ("LANG=C\nno_proxy=10.0.0.0/8,localhost,127.0.0.1,127.0.1.1\n",
              root.read(kEnvironment));
    std::string host = "x", port = "x", user = "x", password = "x";
    EXPECT_TRUE(KESP::getProxy(host, port, user, password));
    EXPECT_EQ("", host + port + user + password);
    expectPackageManagerHolds(root, family, "");
  }
}

TEST(ProxyTest, AptMainFileIsUsedWhenItExists) {
  SystemRoot root;
  makeFamily(root, kFamilies[0]);
  root.write(kAptConf, "APT::Get::Assume-Yes \"true\";\nAcquire::http::Proxy \"http://old:1\";\n");
  ASSERT_TRUE(KESP::setProxy("h", "123", "", ""));
  EXPECT_EQ("APT::Get::Assume-Yes \"true\";\nAcquire::http::Proxy \"http://h:123\";\n"
            "Acquire::https::Proxy \"http://h:123\";\nAcquire::ftp::Proxy \"http://h:123\";\n",
            root.read(kAptConf));
  EXPECT_FALSE(kesp_test::fileExists(root / kAptPart));
  if (haveAptConfig()) {
    std::set<std::string> expected = aptProxyOption("http://h:123");
    expected.insert("APT::Get::Assume-Yes \"true\";");
    EXPECT_EQ(expected, aptOptionsOf(root / kAptConf));
  }
}

TEST(ProxyTest, InvalidFormatWritesNothing) {
  struct Case {
    const char* label;
    std::string host, port, user, password;
  } cases[] = {
      {"IPv6 literal", "fe80::1", "80", "", ""},
      {"port with a letter", "h", "123a", "", ""},
      {"port with a letter, user given", "h", "8o", "u", "p"},
      {"newline in host", "h\nLD_PRELOAD=/tmp/x.so", "80", "", ""},
      {"quote in host", "h\";\nDPkg::Post-Invoke {\"id\";};\"", "80", "", ""},
      {"command in host", "$(reboot)", "80", "", ""},
      {"backquote in host", "h`id`", "80", "u", ""},
      {"semicolon in host", "h;id", "80", "", ""},
      {"user in host", "u@h", "80", "", ""},
  };
  const std::string environment = "http_proxy=http://keep:1\n";
  for (const Family& family : kFamilies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(family.name) + ": " + c.label);
      SystemRoot root;
      makeFamily(root, family);
      root.write(kEnvironment, environment);
      LogCapture log;
      EXPECT_FALSE(KESP::setProxy(c.host, c.port, c.user, c.password));
      EXPECT_TRUE(log.contains("[ERROR] Format is invalid"));
      EXPECT_EQ(environment, root.read(kEnvironment));
      EXPECT_EQ("", kesp_test::shellOutput("cd " + quoted(root.path()) +
                                           " && find . -type f ! -path ./etc/environment"));
    }
  }
}

TEST(ProxyTest, FailedWritesAsReported) {
  struct Case {
    const char* label;
    int familyIndex;
    const char* blocked;  // made a directory, so it can be neither read nor replaced
    const char* removed;  // taken out of the family's root
    bool result;
    const char* logged;
    bool environmentWritten;
    std::string unwritten = "";  // what setProxyReporting names beside a true result
  } cases[] = {
      {"environment", 0, kEnvironment, nullptr, false, "Failed to write file", false},
      {"environment, SUSE", 2, kEnvironment, nullptr, false, "Failed to write file", false},
      {"apt part", 0, kAptPart, nullptr, true, "Failed to write apt conf", true, kAptPart},
      {"no apt directory", 0, nullptr, "/etc/apt", true, "Failed to write apt conf", true, kAptPart},
      {"yum", 1, kYumConf, nullptr, true, "Failed to write yum conf", true, kYumConf},
      // All or nothing: the environment written first is rolled back.
      {"suse proxy file", 2, kSuseProxy, nullptr, false, "Failed to write file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Family& family = kFamilies[c.familyIndex];
    SystemRoot root;
    makeFamily(root, family);
    if (c.blocked != nullptr) kesp_test::makeDirs(root / c.blocked);
    if (c.removed != nullptr) kesp_test::shell("rm -rf " + quoted(root / c.removed));
    LogCapture log;
    std::string unwritten = "x";
    EXPECT_EQ(c.result, KESP::setProxyReporting("h", "1", "", "", unwritten));
    EXPECT_EQ(c.unwritten, unwritten);
    EXPECT_TRUE(log.contains("[ERROR] " + std::string(c.logged))) << log.text();
    EXPECT_EQ(c.environmentWritten, isRegularFile(root / kEnvironment));
    if (!c.environmentWritten) {
      EXPECT_FALSE(kesp_test::fileExists(root / kAptPart));
      if (c.blocked != kSuseProxy) {
        EXPECT_FALSE(kesp_test::fileExists(root / kSuseProxy));
      }
    }
  }
}

TEST(ProxyTest, UnknownFamilyWritesOnlyTheEnvironment) {
  SystemRoot root;
  kesp_test::makeDirs(root / "/etc");
  ASSERT_EQ(KESP::FLAVOUR_NONE, KESP::getOsFlavour());
  EXPECT_TRUE(KESP::setProxy("h", "1", "", ""));
  EXPECT_EQ("http_proxy=http://h:1\nhttps_proxy=http://h:1\nftp_proxy=http://h:1\n"
            "no_proxy=localhost,127.0.0.1,127.0.1.1\n",
            root.read(kEnvironment));
  EXPECT_EQ("./etc/environment\n", kesp_test::shellOutput("cd " + quoted(root.path()) +
                                                          " && find . -type f"));
}

TEST(ProxyTest, GetProxyReadsStoredValues) {
  struct Case {
    const char* label;
    const char* environment;  // nullptr: no file
    std::string host, port, user, password;
  } cases[] = {
      {"no file", nullptr, "", "", "", ""},
      {"no key", "LANG=C\n", "", "", "", ""},
      {"empty value", "http_proxy=\n", "", "", "", ""},
      {"host only", "http_proxy=http://proxy\n", "proxy", "80", "", ""},
      {"first of two lines", "http_proxy=http://a:1\nhttp_proxy=http://b:2\n", "a", "1", "", ""},
      {"double-quoted", "http_proxy=\"http://h:8080\"\n", "h", "8080", "", ""},
      {"single-quoted with user", "http_proxy='http://u:p%40@h:1'\n", "h", "1", "u", "p@"},
      {"no port behind a user", "http_proxy=http://u:secret@h\n", "h", "80", "u", "secret"},
      {"not a proxy URL", "http_proxy=socks5://h:1\n", "", "", "", ""},
      {"https only", "https_proxy=http://s:2\n", "s", "2", "", ""},
      {"empty http, then ftp", "http_proxy=\nftp_proxy=http://f:3\n", "f", "3", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SystemRoot root;
    if (c.environment != nullptr) root.write(kEnvironment, c.environment);
    std::string host = "x", port = "x", user = "x", password = "x";
    EXPECT_TRUE(KESP::getProxy(host, port, user, password));
    EXPECT_EQ(c.host, host);
    EXPECT_EQ(c.port, port);
    EXPECT_EQ(c.user, user);
    EXPECT_EQ(c.password, password);
  }
}

TEST(ProxyTest, PreservingPasswordKeepsTheStoredOne) {
  struct Case {
    const char* label;
    const char* stored;  // nullptr: no file
    bool passwordGiven;
    std::string password;
    std::string url;
  } cases[] = {
      {"stored password kept, encoded once", "http_proxy=http://old:p%40ss%20w%25@o:1\n", false,
       "ignored", "http://new:p%40ss%20w%25@h:2"},
      {"stored URL without password", "http_proxy=http://old@o:1\n", false, "ignored",
       "http://new@h:2"},
      {"stored URL without user", "http_proxy=http://o:1\n", false, "ignored", "http://new@h:2"},
      {"nothing stored", nullptr, false, "ignored", "http://new@h:2"},
      {"given password wins", "http_proxy=http://old:secret@o:1\n", true, "fresh:",
       "http://new:fresh%3A@h:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SystemRoot root;
    kesp_test::makeDirs(root / "/etc");
    if (c.stored != nullptr) root.write(kEnvironment, c.stored);
    bool passwordGiven = c.passwordGiven;
    EXPECT_TRUE(KESP::setProxyPreservingPassword("h", "2", "new", c.password, passwordGiven));
    EXPECT_EQ(c.url, sourcedValue(root / kEnvironment, "http_proxy"));
  }
}

}  // namespace
