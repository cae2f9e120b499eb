// Linked into every test executable: keeps Mesa's software driver loaded for
// the whole process. Each SDL window loads and unloads it; unloaded, its
// one-time allocations would be reported by the leak checker as coming from
// an unknown module, past the suppressions that name the driver.
#include <dlfcn.h>

#include <initializer_list>

namespace {
struct PinSoftwareGlDriver {
  PinSoftwareGlDriver() {
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
      if (dlopen(driver, RTLD_LAZY | RTLD_NODELETE)) break;
  }
};
const PinSoftwareGlDriver pin;
}  // namespace
