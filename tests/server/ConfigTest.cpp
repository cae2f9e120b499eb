/*
 * Runs command lines through parseArguments and checks the config, exit code and message that come
 * out. parse() puts the program name in front, as main would receive it. A good line sets run and
 * fills the config; help and mistakes leave run false and give a message with an exit code, 0 for
 * help and 2 for a mistake. describe() turns a config into the start-up line, which is searched
 * both for the settings and for a password that must not be there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Config.h"

using namespace scores_server;

namespace {

ParsedArguments parse(std::vector<const char*> arguments) {
  // The first entry of argv is the program's name and not an argument, so a list without it would
  // lose its first flag. The vector is a copy, so the caller's list stays as it was.
  arguments.insert(arguments.begin(), "vexa-scores");
  return parseArguments(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Config, DefaultsAndEveryFlag) {
  // An empty command line has to be enough to run. The default host is the loopback address, so
  // only the same machine can reach the server until --listen says otherwise.
  const ParsedArguments none = parse({});
  EXPECT_TRUE(none.run);
  EXPECT_EQ(none.config.host, "127.0.0.1");
  EXPECT_EQ(none.config.port, 8080);
  EXPECT_EQ(none.config.database, "scores.db");
  EXPECT_EQ(none.config.rateLimit, 30);

  const ParsedArguments all = parse({"--listen",
                                     "0.0.0.0:80",
                                     "--database",
                                     "postgresql://v@db/scores",
                                     "--rate-limit",
                                     "0",
                                     "--threads",
                                     "8",
                                     "--request-timeout",
                                     "3",
                                     "--io-timeout",
                                     "2",
                                     "--data",
                                     "/srv/vexa/data",
                                     "--max-connections",
                                     "50",
                                     "--connections-per-address",
                                     "4",
                                     "--trusted-proxy",
                                     "127.0.0.1,::1",
                                     "--trusted-proxy",
                                     "10.0.0.9",
                                     "--seed-key-file",
                                     "/etc/vexa-scores/seed-key",
                                     "--seed-lifetime",
                                     "3600",
                                     "--checker",
                                     "/opt/check",
                                     "--checkers-dir",
                                     "/opt/older",
                                     "--checkers",
                                     "3",
                                     "--check-queue",
                                     "9"});
  ASSERT_TRUE(all.run) << all.message;
  EXPECT_EQ(all.config.host, "0.0.0.0");
  EXPECT_EQ(all.config.port, 80);
  EXPECT_EQ(all.config.database, "postgresql://v@db/scores");
  // Zero is a legal rate limit, unlike zero threads, connections or checkers, which the mistakes
  // below include.
  EXPECT_EQ(all.config.rateLimit, 0);
  EXPECT_EQ(all.config.threads, 8);
  EXPECT_EQ(all.config.requestTimeoutSeconds, 3);
  EXPECT_EQ(all.config.ioTimeoutSeconds, 2);
  EXPECT_EQ(all.config.dataDir, "/srv/vexa/data");
  EXPECT_EQ(all.config.maxConnections, 50);
  EXPECT_EQ(all.config.connectionsPerAddress, 4);
  // A repeated flag adds to the list and does not replace it, and one value may hold several
  // addresses: two come from the first flag and one from the second, in the order given.
  EXPECT_EQ(all.config.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1", "10.0.0.9"}));
  EXPECT_EQ(all.config.seedKeyFile, "/etc/vexa-scores/seed-key");
  EXPECT_EQ(all.config.seedLifetimeSeconds, 3600);
  EXPECT_EQ(all.config.checker, "/opt/check");
  EXPECT_EQ(all.config.checkersDir, "/opt/older");
  EXPECT_EQ(all.config.checkers, 3);
  EXPECT_EQ(all.config.checkQueue, 9);
  // The start-up line names every setting, and no password.
  ServerConfig secret = all.config;
  // Set on a copy, because the URL parsed above has no password to hide. User, host and database
  // name must stay readable, with only the password turned into asterisks.
  secret.database = "postgresql://vexa:hunter2@db/scores";
  const std::string line = describe(secret);
  for (const char* shown :
       {"vexa:***@db/scores", "rate limit 0/min", "threads 8", "max connections 50", "per address 4",
        "request timeout 3 s", "io timeout 2 s", "trusted proxies 127.0.0.1,::1,10.0.0.9", "data /srv/vexa/data",
        "seed key file /etc/vexa-scores/seed-key", "seed lifetime 3600 s", "checker /opt/check", "checkers 3",
        "check queue 9"})
    EXPECT_NE(line.find(shown), std::string::npos) << shown << " in " << line;
  EXPECT_EQ(line.find("hunter2"), std::string::npos);

  // An IPv6 host needs brackets to set its own colons apart from the one before the port; the
  // brackets are not kept in the host. Port 0 is accepted too.
  const ParsedArguments v6 = parse({"--listen", "[::1]:0"});
  ASSERT_TRUE(v6.run);
  EXPECT_EQ(v6.config.host, "::1");
  EXPECT_EQ(v6.config.port, 0);
}

TEST(Config, HelpListsEveryFlagAndMistakesExitTwoWithUsage) {
  const ParsedArguments help = parse({"--help"});
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.exitCode, 0);
  // This list is kept by hand: a new flag has to be added here, or its absence from the help text
  // goes unnoticed.
  for (const char* flag :
       {"--listen", "--database", "--rate-limit", "--threads", "--request-timeout", "--io-timeout", "--data",
        "--max-connections", "--connections-per-address", "--trusted-proxy", "--seed-key-file", "--seed-lifetime",
        "--checker", "--checkers-dir", "--checkers", "--check-queue", "--help"})
    EXPECT_NE(help.message.find(flag), std::string::npos) << flag;

  // Some of these are near misses: 65536 is one above the highest port, and ::1:80 without
  // brackets could itself be an address with no port. A proxy must be a plain address, so a host
  // name, a /8 range and the empty entry after a trailing comma are all refused.
  const std::vector<std::vector<const char*>> mistakes = {
      {"--port", "80"},
      {"--listen"},
      {"--listen", "8080"},
      {"--listen", "host:"},
      {"--listen", "h:65536"},
      {"--listen", "::1:80"},
      {"--rate-limit", "-1"},
      {"--rate-limit", "ten"},
      {"--threads", "0"},
      {"--database", ""},
      {"extra"},
      {"--request-timeout", "1s"},
      {"--trusted-proxy", "proxy.example.org"},
      {"--trusted-proxy", "127.0.0.1,"},
      {"--trusted-proxy", "10.0.0.0/8"},
      {"--max-connections", "0"},
      {"--connections-per-address", "0"},
      {"--seed-lifetime", "0"},
      {"--checkers", "0"},
      {"--check-queue", "0"},
      {"--seed-key-file", ""},
  };
  for (const auto& arguments : mistakes) {
    const ParsedArguments parsed = parse(arguments);
    EXPECT_FALSE(parsed.run) << arguments[0];
    EXPECT_EQ(parsed.exitCode, 2) << arguments[0];
    EXPECT_NE(parsed.message.find("usage: vexa-scores"), std::string::npos) << arguments[0];
  }
}

}  // namespace
