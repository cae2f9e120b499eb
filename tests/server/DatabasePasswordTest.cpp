/*
 * Checks how the database password and the seed key are found and handed on. Both may come from a
 * file named by a flag or from a file in the service's credentials folder, and the flag wins. The
 * cases write their files into a scratch folder, fill a ServerConfig and call databaseConnection
 * or seedKey. A joined connection string is then parsed by libpq itself, so the tests see what the
 * database client will see, however the password was escaped. A failure must explain itself
 * without showing the secret.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Config.h"
#include "ServerTestSupport.h"

using namespace scores_server;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps line breaks exactly as given on every platform, which the line break cases
  // depend on. The unnamed stream is destroyed at the end of the statement, so the file is closed
  // before anything reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// What libpq itself reads as the password of a connection string; "(none)" when it holds none.
std::string passwordLibpqReads(const std::string& connection) {
  // On a parse error libpq returns null and leaves its message here, to be released with
  // PQfreemem. The message itself can be null when memory ran out.
  char* why = nullptr;
  PQconninfoOption* const options = PQconninfoParse(connection.c_str(), &why);
  if (!options) {
    std::string text = "(unparsable: " + std::string(why ? why : "?") + ")";
    PQfreemem(why);
    return text;
  }
  std::string password = "(none)";
  // The array ends at an entry with a null keyword. PQconninfoParse fills in no defaults, so val
  // stays null for an option the string does not set, and a password from the environment cannot
  // slip in.
  for (const PQconninfoOption* option = options; option->keyword; ++option)
    if (std::string(option->keyword) == "password" && option->val) password = option->val;
  // This frees the strings inside the array as well, so the password has to be copied out first.
  PQconninfoFree(options);
  return password;
}

struct PasswordCase {
  const char* what;
  std::string database;
  const char* passwordFile;      // relative to the scratch folder; nullptr: no flag
  const char* credentialsText;   // the credential file's text; nullptr: no credentials folder
  std::string expectedPassword;  // as libpq reads it; "(none)": no password joined
};

TEST(DatabasePassword, JoinedToTheConnectionFromTheFileOrTheServiceCredential) {
  const std::string url = "postgresql://vexa@db.example:5432/scores";
  // Several of these characters would be misread if they went into a URI raw: an ampersand would
  // start another option and a percent sign an escape. The last two bytes are one UTF-8 letter.
  // This text is written without a line break, so the break is optional.
  const std::string tricky = "p@ss w:rd/?&=%#\xc3\xa9";
  const std::vector<PasswordCase> cases = {
      {"no file, no credential", url, nullptr, nullptr, "(none)"},
      {"a file, its line break dropped", url, "given", nullptr, "from the file"},
      {"characters a URI gives meaning to", url, "tricky", nullptr, tricky},
      {"a URL that has options already", url + "?connect_timeout=3", "given", nullptr, "from the file"},
      {"the service credential", url, nullptr, "from the credential\r\n", "from the credential"},
      {"the file before the credential", url, "given", "from the credential\n", "from the file"},
      {"a SQLite file ignores the credential", "scores.db", nullptr, "from the credential\n", "(none)"},
  };
  for (const PasswordCase& c : cases) {
    server_testing::ScratchDir dir;
    writeFile(dir.path() / "given", "from the file\n");
    writeFile(dir.path() / "tricky", tricky);
    ServerConfig config;
    config.database = c.database;
    if (c.passwordFile) config.databasePasswordFile = (dir.path() / c.passwordFile).string();
    // Declared outside the if because its c_str() is passed on further down and must still be
    // valid there.
    std::string credentials;
    if (c.credentialsText) {
      credentials = (dir.path() / "credentials").string();
      std::filesystem::create_directory(credentials);
      writeFile(std::filesystem::path(credentials) / kDatabasePasswordCredential, c.credentialsText);
    }
    std::string connection;
    std::string error;
    ASSERT_TRUE(databaseConnection(config, c.credentialsText ? credentials.c_str() : nullptr, connection, error))
        << c.what << ": " << error;
    // A SQLite path must come back untouched. It is no connection string that libpq could parse,
    // so the checks below do not apply to it.
    if (c.database == "scores.db") {
      EXPECT_EQ(connection, "scores.db") << c.what;
      continue;
    }
    EXPECT_EQ(passwordLibpqReads(connection), c.expectedPassword) << c.what << ": " << connection;
    // The given URL must remain as the start of the result, so the password is added behind it.
    // Where ?connect_timeout=3 is already there, it has to join as a further option.
    EXPECT_EQ(connection.rfind(c.database, 0), 0u) << c.what << ": " << connection;
  }
}

TEST(DatabasePassword, AnUnreadableEmptyOrMisplacedFileIsAnErrorThatNeverShowsThePassword) {
  server_testing::ScratchDir dir;
  writeFile(dir.path() / "empty", "\n");
  writeFile(dir.path() / "secret", "hunter2\n");
  const struct {
    const char* what;
    std::string database;
    std::string file;
    // Only compared with nullptr: whatever the text says, the loop writes an empty credential
    // file.
    const char* credentials;
  } cases[] = {
      {"missing file", "postgresql://vexa@db/scores", (dir.path() / "missing").string(), nullptr},
      {"a folder", "postgresql://vexa@db/scores", dir.path().string(), nullptr},
      {"only a line break", "postgresql://vexa@db/scores", (dir.path() / "empty").string(), nullptr},
      {"a password for SQLite", "scores.db", (dir.path() / "secret").string(), nullptr},
      {"an empty credential", "postgres://vexa@db/scores", "", "empty"},
  };
  for (const auto& c : cases) {
    ServerConfig config;
    config.database = c.database;
    config.databasePasswordFile = c.file;
    std::string credentials;
    if (c.credentials) {
      credentials = (dir.path() / "credentials").string();
      std::filesystem::create_directories(credentials);
      writeFile(std::filesystem::path(credentials) / kDatabasePasswordCredential, "");
    }
    std::string connection;
    std::string error;
    EXPECT_FALSE(databaseConnection(config, c.credentials ? credentials.c_str() : nullptr, connection, error))
        << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    // This matters most in the SQLite case, the one whose file holds this password.
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << c.what << ": " << error;
  }
}

TEST(DatabasePassword, TheFlagIsParsedAndNamedInTheUsage) {
  // The counts passed below, 5 and 3, include the program name.
  const char* const argv[] = {"vexa-scores", "--database", "postgresql://v@db/s", "--database-password-file",
                              "/run/secret"};
  const ParsedArguments parsed = parseArguments(5, argv);
  ASSERT_TRUE(parsed.run) << parsed.message;
  EXPECT_EQ(parsed.config.databasePasswordFile, "/run/secret");
  const char* const empty[] = {"vexa-scores", "--database-password-file", ""};
  EXPECT_EQ(parseArguments(3, empty).exitCode, 2);
  EXPECT_NE(usage().find("--database-password-file PATH"), std::string::npos);
  EXPECT_NE(usage().find("CREDENTIALS_DIRECTORY"), std::string::npos);
}

}  // namespace

namespace {

TEST(SeedKey, ReadFromTheFileOrTheCredentialAndNeverShorterThan32Bytes) {
  const server_testing::ScratchDir scratch;
  const std::string key(40, 'q');
  writeFile(scratch.path() / "seed.key", key);
  writeFile(scratch.path() / "short.key", std::string(31, 'q'));
  std::filesystem::create_directory(scratch.path() / "credentials");
  // One letter longer than the key in the file, so the result tells which of the two sources was
  // used.
  writeFile(scratch.path() / "credentials" / kSeedKeyCredential, key + "c");
  const std::string credentials = (scratch.path() / "credentials").string();
  struct Case {
    const char* what;
    const char* file;         // relative to the scratch folder; nullptr: no flag
    const char* credentials;  // nullptr: no credentials folder
    std::string key;          // empty: no key, and a note that says why
  } cases[] = {
      {"the file", "seed.key", nullptr, key},
      {"the file before the credential", "seed.key", credentials.c_str(), key},
      {"the credential", nullptr, credentials.c_str(), key + "c"},
      {"neither", nullptr, nullptr, ""},
      {"a short key", "short.key", nullptr, ""},
      {"a missing file", "absent.key", credentials.c_str(), ""},
      {"a folder", "credentials", nullptr, ""},
  };
  // A file that is named but missing gives no key even though a good credential is there, so a
  // wrong path is reported and not covered up by another key.
  for (const Case& c : cases) {
    ServerConfig config;
    if (c.file) config.seedKeyFile = (scratch.path() / c.file).string();
    std::string note;
    EXPECT_EQ(seedKey(config, c.credentials, note), c.key) << c.what;
    // Exactly one of the two is filled: a key without a note, or a note without a key.
    EXPECT_EQ(note.empty(), !c.key.empty()) << c.what << ": " << note;
    // Eight letters in a row are enough to catch a note that quotes just a part of the key.
    EXPECT_EQ(note.find(std::string(8, 'q')), std::string::npos) << c.what << ": the note shows the key";
  }
}

}  // namespace
