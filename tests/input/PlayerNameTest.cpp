// The name rules the score server enforces are exactly what the name entry
// can produce: every character some key types (with or without shift),
// less '<' and '>'.
#include <gtest/gtest.h>

#include <set>

#include "game/PlayerName.h"
#include "input/Controls.h"

namespace {

TEST(PlayerName, TypeableIsWhatTheNameEntryTakes) {
  std::set<char> entered;
  for (int32_t code = 0; code < 400; ++code)
    for (const bool shift : {false, true}) {
      const char c = Controls::keyToChar(code, shift);
      // The value 0 stands for no character, so it never enters the set, and the comparison below
      // then requires isTypeable to refuse the zero character too.
      if (c != 0 && c != '<' && c != '>') entered.insert(c);
    }
  std::set<char> typeable;
  // An int counts through the values of a signed char, because a char counter could never reach
  // 128 and the loop would not end.
  for (int c = -128; c < 128; ++c)
    if (PlayerName::isTypeable(static_cast<char>(c))) typeable.insert(static_cast<char>(c));
  EXPECT_EQ(typeable, entered);
}

TEST(PlayerName, StorableIsWhatScoresXmlCanHold) {
  struct Case {
    char c;
    bool storable;
  };
  const Case cases[] = {{'a', true},  {' ', true},  {'~', true},   {'^', true},     {'\xe9', true},
                        {'<', false}, {'>', false}, {'\t', false}, {'\x1f', false}, {'\x7f', false}};
  for (const Case& c : cases) EXPECT_EQ(PlayerName::isStorable(c.c), c.storable) << static_cast<int>(c.c);
}

TEST(PlayerName, ValidNames) {
  EXPECT_TRUE(PlayerName::isValid("A"));
  EXPECT_TRUE(PlayerName::isValid("Jun Bix"));
  EXPECT_TRUE(PlayerName::isValid(" a "));
  EXPECT_TRUE(PlayerName::isValid("abcdefghij"));
  // Ten characters fit and eleven do not. Blanks around a letter pass above, but blanks alone
  // fail.
  for (const char* bad : {"", " ", "          ", "abcdefghijk", "a<b", "a>b", "tab\t", "~", "{}", "|", "%", "^", "`"})
    EXPECT_FALSE(PlayerName::isValid(bad)) << bad;
  // The explicit length keeps the zero byte inside the name; built from a plain C string, the view
  // would end after 'a'.
  EXPECT_FALSE(PlayerName::isValid(std::string_view("a\0b", 3)));
}

}  // namespace
