// Placeholder until this module lands: keeps the game linking and running.
#include "hud/Sidebar.h"

namespace {
Sidebar* sidebar = nullptr;
}
Sidebar& Sidebar::instance() {
  if (!sidebar) sidebar = new Sidebar();
  return *sidebar;
}
Sidebar* Sidebar::existing() { return sidebar; }
void Sidebar::destroy() {
  delete sidebar;
  sidebar = nullptr;
}
Sidebar::Sidebar() = default;
Sidebar::~Sidebar() = default;
void Sidebar::build(int32_t, int32_t) {}
void Sidebar::draw(bool) {}
void Sidebar::print(float, float, const char*, ...) {}
void Sidebar::flushText() {}
