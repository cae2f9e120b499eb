"""The sanitizer settings of the test command, tried on small programs built
the way the sanitizer pass builds the game: a thread-local block of a
dlopen'ed library that the heap places 16 bytes into a page must not crash
the leak checker, a heap block held only through such thread-local storage
is not a leak, and a real leak is still reported."""
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

LIBRARY = r"""
#include <stdlib.h>
__thread char block[24];
__thread void *held;
char *touch(void) { block[0] = 1; return block; }
void hold(int keep) { held = malloc(1000); if (!keep) held = 0; }
"""

# Takes heap blocks of the thread-local block's size until the next one would
# start 16 bytes into a page, then makes the library's block be allocated.
PROGRAM = r"""
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static void *taken[100000];
int main(int argc, char **argv) {
  void *library = dlopen(argv[1], RTLD_NOW);
  if (!library) { fprintf(stderr, "%s\n", dlerror()); return 2; }
  char *(*touch)(void) = (char *(*)(void))dlsym(library, "touch");
  void (*hold)(int) = (void (*)(int))dlsym(library, "hold");
  if (strcmp(argv[2], "page") == 0) {
    uintptr_t last = (uintptr_t)malloc(32), step = 0;
    taken[0] = (void *)last;
    for (int n = 1; n < 100000; ++n) {
      uintptr_t next = (uintptr_t)malloc(32);
      taken[n] = (void *)next;
      step = next - last;
      last = next;
      if (((last + step) & 4095) == 16) break;
    }
    printf("page offset %lu\n", (unsigned long)((uintptr_t)touch() & 4095));
  } else {
    hold(strcmp(argv[2], "held") == 0);
    printf("done\n");
  }
  fflush(stdout);
  return 0;
}
"""


def sanitizer_env():
    out = subprocess.run(["bash", "-c", '. tools/sanitizer_env.sh && env -0'], cwd=ROOT, capture_output=True,
                         check=True).stdout
    return dict(item.split("=", 1) for item in out.decode().split("\0") if "=" in item)


class SanitizerSettings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        d = cls.folder.name
        for name, text in (("library.c", LIBRARY), ("program.c", PROGRAM)):
            with open(os.path.join(d, name), "w") as f:
                f.write(text)
        cls.env = sanitizer_env()
        cls.library = os.path.join(d, "liblocal.so")
        cls.program = os.path.join(d, "program")
        subprocess.run(["gcc", "-shared", "-fPIC", "-O0", "-o", cls.library, os.path.join(d, "library.c")],
                       check=True)
        subprocess.run(["gcc", "-fsanitize=address,undefined", "-g", "-o", cls.program,
                        os.path.join(d, "program.c"), "-ldl"], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_program(self, mode):
        return subprocess.run([self.program, self.library, mode], env=self.env, capture_output=True,
                              text=True, timeout=120)

    def test_leak_check_outcomes(self):
        cases = [
            # mode, exits cleanly, what stdout must say
            ("page", True, "page offset 16"),
            ("held", True, "done"),
            ("dropped", False, "done"),
        ]
        for mode, clean, said in cases:
            with self.subTest(mode=mode):
                result = self.run_program(mode)
                report = result.stdout + result.stderr
                self.assertIn(said, result.stdout, report)
                self.assertNotIn("LeakSanitizer has encountered a fatal error", report)
                if clean:
                    self.assertEqual(result.returncode, 0, report)
                    self.assertNotIn("ERROR: LeakSanitizer", report)
                else:
                    self.assertNotEqual(result.returncode, 0, report)
                    self.assertIn("Direct leak of 1000 byte(s)", report)


if __name__ == "__main__":
    unittest.main()
