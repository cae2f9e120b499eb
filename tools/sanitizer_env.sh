# Sanitizer settings of the test command, sourced by tools/test.sh and by the
# test that checks them (tests/tools/test_sanitizer_env.py).
#
# intercept_tls_get_addr=0: with it on, the runtime guesses the size of every
# thread-local block a dlopen'ed library (the GL driver, LLVM) gets from the
# heap, and takes a heap block that starts 16 bytes into a page for an old
# glibc layout: it reads the allocator's own header as a (start, size) pair and
# the leak checker then crashes scanning that range ("Tracer caught signal
# 11"). Where a block lands depends on the machine, so the crash is certain on
# one machine and never seen on the next. Off, nothing is lost: those blocks
# are still found, and scanned, through each thread's TLS vector.
root="${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
