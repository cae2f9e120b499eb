// The menu's logic: the turning cube of pages, choosing an item with the
// pointer or the keys, what each item does when activated, and the escape
// key. Runs in GameState::Menu and, over a running game, while `paused`.
// Changes state only; the drawing reads it (World_menuDraw.cpp).
#include <SDL/SDL.h>

#include <algorithm>
#include <string>

#include "game/TimeUnits.h"
#include "input/Controls.h"
#include "menu/MenuDefinition.h"
#include "menu/MenuLayout.h"
#include "menu/World.h"
#include "platform/Browser.h"
#include "platform/Log.h"
#include "platform/ScoreServerAddress.h"
#include "xml/Xml.h"

namespace {

// Every action is followed by this many time units (200 ms) without input.
constexpr float kInputPause = 10.0f;
// A page turn advances this much per time unit: 20 units, 0.4 s.
constexpr float kTurnRate = 0.05f;
// Item whose hover freezes the music item's marquee at its start.
constexpr int32_t kMarqueeHoldItem = 3;

// Web scores' opener until it shows whether a browser takes the page: the
// game leaves the screen only for a page that is coming. An opener still
// running after a second has found its browser (xdg-open often waits for the
// browser to close); one the menus have not looked at for longer was left
// behind by a game started meanwhile.
struct PendingOpener {
  pid_t pid = -1;
  uint32_t startedAt = 0;
  std::string url;
};
constexpr uint32_t kOpenerTrustedAfterMs = 1000;
constexpr uint32_t kOpenerLeftBehindAfterMs = 3000;
PendingOpener& pendingOpener() {
  static PendingOpener pending;
  return pending;
}

bool inside(const MenuRect& rect, float width, float nx, float ny) {
  return rect.top / width <= ny && ny < rect.bottom / width && rect.left / width <= nx && nx < rect.right / width;
}

// v stepped by `direction` through n values, wrapping at both ends. Values
// that arrived out of range (from an edited user.xml) come back into it.
int32_t stepValue(int32_t v, int32_t direction, int32_t n) {
  const int32_t stepped = (v + direction) % n;
  return stepped < 0 ? stepped + n : stepped;
}

// v stepped by `direction` through n values, stopping at both ends: a slider
// turned down past empty stays empty (wrapping would jump to the loudest).
int32_t stepWithinEnds(int32_t v, int32_t direction, int32_t n) { return std::clamp(v + direction, 0, n - 1); }

// What the pointer is over: the item (-1 none), the part of it (0 body, 1 left
// arrow, 2 right arrow) and the direction a click there steps (-1 on the left arrow).
struct MenuHover {
  int32_t item = -1;
  int32_t part = 0;
  int32_t direction = 1;
};

// The front face of the cube as it lies in a 4:3 picture: its left and top
// edges and its side, in picture heights (the window's height or, in full
// screen, the screen's).
constexpr float kFaceLeft = 0.24f;
constexpr float kFaceTop = 0.14f;
constexpr float kFaceSide = 0.63f;

// Later hits override earlier ones, so an arrow wins over its item's body.
MenuHover itemUnderPointer(const MenuPage& page, const Controls& controls) {
  MenuHover hover;
  const float pageWidth = static_cast<float>(page.width);
  // A page without a width has no place the pointer could hit.
  if (pageWidth == 0.0f) return hover;
  const float h = static_cast<float>(controls.pictureHeight);
  const float nx = (static_cast<float>(controls.pointerX) - kFaceLeft * h) / (kFaceSide * h);
  const float ny = (static_cast<float>(controls.pointerY) - kFaceTop * h) / (kFaceSide * h);
  for (int32_t i = 0; i < static_cast<int32_t>(page.items.size()); ++i) {
    const MenuItem& item = page.items[static_cast<size_t>(i)];
    if (inside(item.rect, pageWidth, nx, ny)) hover.item = i;
    if (item.hasArrowLeft && inside(item.arrowLeft, pageWidth, nx, ny)) {
      hover.item = i;
      hover.direction = -1;
      hover.part = 1;
    }
    if (item.hasArrowRight && inside(item.arrowRight, pageWidth, nx, ny)) {
      hover.item = i;
      hover.part = 2;
    }
    if (item.hasCheckbox && inside(item.checkbox, pageWidth, nx, ny)) hover.item = i;
  }
  return hover;
}

// Confirm (unless left Alt makes it the full-screen switch), or step left or
// right, which sets `direction`; true when one of them is held.
bool activationKeyHeld(const Controls& controls, int32_t& direction) {
  if ((controls.held[kActionConfirm] || controls.held[kActionConfirmAlt]) && !controls.held[kActionAltModifier])
    return true;
  if (controls.held[kActionLeft] || controls.held[kActionTurnYPlus]) {
    direction = -1;
    return true;
  }
  if (controls.held[kActionRight] || controls.held[kActionTurnYMinus]) {
    direction = 1;
    return true;
  }
  return false;
}

// Leaves the screen to the browser once the pending opener has found one;
// an opener that failed leaves the game as it is, with the reason logged.
void settleWebScoresOpener(World& world) {
  PendingOpener& pending = pendingOpener();
  if (pending.pid < 0) return;
  std::string why;
  const platform::OpenerOutcome outcome = platform::openerOutcome(pending.pid, why);
  const uint32_t age = SDL_GetTicks() - pending.startedAt;
  if (outcome == platform::OpenerOutcome::Failed) {
    logError("World::WebScores", "no browser could be started for %s: %s", pending.url.c_str(), why.c_str());
    pending = {};
    return;
  }
  if (age >= kOpenerLeftBehindAfterMs) {
    pending = {};  // a game started meanwhile: the menus come back to no surprise
    return;
  }
  if (outcome == platform::OpenerOutcome::Running && age < kOpenerTrustedAfterMs) return;
  pending = {};
  // Out of the way of the browser.
  world.settings().setOption(fullscreenOption, 0);
  SDL_WM_IconifyWindow();
}

}  // namespace

const MenuDefinition& World::menuDefinition() {
  if (!menuDocument) {
    static const MenuDefinition empty;
    return empty;
  }
  if (!menuModel || menuModel->source() != menuDocument.get())
    menuModel = std::make_shared<const MenuDefinition>(*menuDocument);
  return *menuModel;
}

bool World::updateMenu(float dt) {
  const MenuDefinition& menu = menuDefinition();
  Controls& controls = Controls::instance();
  settleWebScoresOpener(*this);

  showPointerInMenus();
  turnMenuPage(dt);
  menuTicks = addUnits(menuTicks, takeWholeUnits(menuTickFraction, dt));
  // No input is taken for a while after an action.
  if (inputCooldown > 0.0f) return false;

  const MenuPage& page = menu.page(targetPage);
  const MenuHover hover = itemUnderPointer(page, controls);
  hoveredPart = hover.part;
  const bool pointerOnSelection = followPointer(controls, hover.item);
  int32_t direction = hover.direction;
  const bool activateByKey = activationKeyHeld(controls, direction);

  // A key item waiting for its new key takes the next key pressed.
  const bool wasWaiting = waitingForKey != 0;
  if (wasWaiting) {
    takeAwaitedKey(menu, controls);
  } else if (activateByKey) {
    return activateMenuItem(direction);
  }
  // A click on the selected item.
  if (pointerOnSelection && controls.leftReleased) return activateMenuItem(direction);
  // Nothing moves while a key is awaited.
  if (wasWaiting) return false;
  moveSelection(controls, static_cast<int32_t>(page.items.size()));
  return false;
}

void World::showPointerInMenus() {
  // A pointer hidden by the game comes back in the menus.
  if (cursorShown != 0) return;
  cursorShown = 1;
  cursorIdleSince = 0;
  SDL_ShowCursor(SDL_ENABLE);
}

void World::turnMenuPage(float dt) {
  // Slerp between the two pages' front-facing orientations.
  if (targetPage == sourcePage) return;
  menuTicks = 0;
  menuTickFraction = 0.0f;
  turnProgress += dt * kTurnRate;
  if (turnProgress >= 1.0f) {
    sourcePage = targetPage;
    turnProgress = 1.0f;
    menuOrientation = quatConjugate(pageOrientation(targetPage));
    audio_.playSample(kSampleChangeMenu);
  } else {
    menuOrientation =
        quatSlerp(quatConjugate(pageOrientation(sourcePage)), quatConjugate(pageOrientation(targetPage)), turnProgress);
  }
}

bool World::followPointer(const Controls& controls, int32_t hovered) {
  const bool pointerMoved =
      controls.pointerX != controls.previousPointerX || controls.pointerY != controls.previousPointerY;
  if (pointerMoved && hovered != -1) {
    selectedItem = hovered;
    marqueePosition = hovered == kMarqueeHoldItem ? kMarqueeHeld : -1;
    audio_.playSampleIfFree(kSampleHighlightMenu);
    return true;
  }
  if (selectedItem == hovered) return true;
  if (hovered == -1 && audio_.sampleChannel(kSampleHighlightMenu) != -1 &&
      !audio_.samplePlaying(kSampleHighlightMenu)) {
    // The highlight sound may play again once it has ended off every item.
    audio_.haltSample(kSampleHighlightMenu);
  }
  return false;
}

void World::takeAwaitedKey(const MenuDefinition& menu, Controls& controls) {
  const MenuItem& selected = menu.item(targetPage, selectedItem);
  if (!selected.hasKey) {
    waitingForKey = 0;
  } else if (controls.keyPressed) {
    controls.keyPressed = 0;
    if (selected.keyInRange()) controls.bindKey(selected.key, controls.lastKey);
    waitingForKey = 0;
    inputCooldown = kInputPause;
    saveSettings();
  }
}

void World::moveSelection(const Controls& controls, int32_t count) {
  // Up and down move the selection, wrapping at both ends.
  if (controls.held[kActionDown] || controls.held[kActionTurnXMinus]) {
    selectedItem += 1;
    if (selectedItem >= count) selectedItem = 0;
  } else if (controls.held[kActionUp] || controls.held[kActionTurnXPlus]) {
    selectedItem -= 1;
    if (selectedItem < 0) selectedItem = count - 1;
  } else {
    return;
  }
  audio_.playSampleIfFree(kSampleHighlightMenu);
  inputCooldown = kInputPause;
}

bool World::activateMenuItem(int32_t direction) {
  const MenuItem& item = menuDefinition().item(targetPage, selectedItem);
  bool quit = false;
  waitingForKey = 0;
  audio_.playSample(kSampleClickMenu);

  switch (item.type) {
    case ItemType::MusicItem:
      audio_.stepMusicItem(direction);
      break;
    case ItemType::KeyItem:
      waitingForKey = 1;
      Controls::instance().keyPressed = 0;
      break;
    case ItemType::Checkbox:
    case ItemType::Slider:
    case ItemType::Roller: {
      const int32_t n = item.valueCountForStepping();
      if (item.statInRange() && n > 0) {
        const int32_t v = settings_.option(item.stat);
        if (item.stat == resolutionOption)
          settings_.setOption(item.stat, stepWindowSize(item, direction, n));
        else if (item.type == ItemType::Slider)
          settings_.setOption(item.stat, stepWithinEnds(v, direction, n));
        else
          settings_.setOption(item.stat, stepValue(v, direction, n));
        applyMenuOption(item);
      }
      break;
    }
    case ItemType::Button: {
      const bool usePaused = paused && item.hasPausedAction;
      const int32_t action = usePaused ? item.pausedAction : item.action;
      const int32_t value = usePaused ? item.pausedValue : item.value;
      quit = performMenuAction(action, value);
      break;
    }
  }

  inputCooldown = kInputPause;
  return quit;
}

bool World::performMenuAction(int32_t action, int32_t value) {
  switch (static_cast<MenuAction>(action)) {
    case MenuAction::Quit:
      return true;
    case MenuAction::NewGame:
      leavePauseForNewGame();
      // A game that cannot be built leaves the player in the menus.
      if (startGame(value)) state = GameState::Playing;
      break;
    case MenuAction::Resume:
      // Only a paused game can be resumed; elsewhere this would pause the menu music.
      if (paused) {
        audio_.resume();
        paused = 0;
      }
      break;
    case MenuAction::GotoPage:
      if (value >= 0 && value < kMenuPageCount) {
        sourcePage = targetPage;
        targetPage = value;
        selectedItem = 0;
        turnProgress = 0.0f;
      }
      break;
    case MenuAction::MainMenu:
      // The game stays in memory until the next one starts; its sounds do not
      // (a later Resume would wake them). The first menu frame brings the menu tune.
      if (paused) audio_.haltPausedChannels();
      paused = 0;
      // The game ends here for its record, though it stays in memory.
      keepReplay();
      sourcePage = 0;
      targetPage = 0;
      selectedItem = 0;
      turnProgress = 0.0f;
      state = GameState::Menu;
      break;
    case MenuAction::Tutorial:
      leavePauseForNewGame();
      startGame(0, ReplayStart::kTutorial);
      break;
    case MenuAction::WebScores: {
      const std::string url = "http://" + platform::scoreServerAddress() +
                              "/scores.php?difficulty=" + std::to_string(settings_.option(scoreDifficulty));
      std::string why;
      const pid_t opener = platform::openInBrowser(url, why);
      if (opener < 0) {
        // No page is coming: the game stays as it is, and the log says why.
        logError("World::WebScores", "no browser could be started for %s: %s", url.c_str(), why.c_str());
        break;
      }
      pendingOpener() = {opener, SDL_GetTicks(), url};
      settleWebScoresOpener(*this);
      break;
    }
    default:
      break;
  }
  return false;
}

// The next window size in that direction that fits the desktop; a window
// larger than the screen runs off it and cuts the side panel. When none fits,
// the value stays.
int32_t World::stepWindowSize(const MenuItem& item, int32_t direction, int32_t n) const {
  int32_t v = settings_.option(resolutionOption);
  for (int32_t tried = 0; tried < n; ++tried) {
    v = stepValue(v, direction, n);
    if (v >= static_cast<int32_t>(item.sizes.size())) return v;  // no size to judge; the window stays anyway
    const MenuSize& size = item.sizes[static_cast<size_t>(v)];
    if (fitsDesktop(size.width, size.height)) return v;
  }
  return settings_.option(resolutionOption);
}

void World::leavePauseForNewGame() {
  // A game started from the pause menu must not open under it, with its sound still paused.
  if (!paused) return;
  audio_.resume();
  paused = 0;
}

void World::applyMenuOption(const MenuItem& item) {
  const int32_t v = settings_.option(item.stat);
  switch (item.stat) {
    case resolutionOption:
      // A value list without that size leaves the window as it is rather than at 0 x 0.
      if (v >= 0 && v < static_cast<int32_t>(item.sizes.size())) {
        settings_.setWindowSize(item.sizes[static_cast<size_t>(v)].width, item.sizes[static_cast<size_t>(v)].height);
      }
      break;
    case volumeOption:
      audio_.setVolume(item.delta * v);
      break;
    case muteSfx:
      audio_.setSfxOn(v == 0);
      break;
    case muteMusic:
      audio_.setMusicOn(v == 0, inMenus(), paused != 0);
      break;
    case antialiasOption:
      // Without the extension a request could never be met.
      if (!multisampleAvailable && v == 1) settings_.setOption(antialiasOption, 0);
      break;
    case mouseOption:
      Controls::instance().sensitivity = mouseSensitivity(item, v);
      break;
    case gammaOption:
      applyGamma();
      break;
    case cellShadeOption:
      celShading = v == 1 ? 1 : 0;
      break;
    default:  // the others are read where they are used (full screen: by the main loop)
      break;
  }
}

float mouseSensitivity(const MenuItem& slider, int32_t value) {
  // At 0 every drag would turn nothing: the lowest value is the smallest step.
  return static_cast<float>(slider.delta * (value > 0 ? value : 1)) * 0.01f;
}

void World::menuKey() {
  // A watched replay has no pause menu: Escape ends it.
  if (playback) {
    quitRequested = 1;
    return;
  }
  if (inputCooldown > 0.0f) return;
  // The name entry of a high score is left only by confirming a name: a key
  // must never throw the score away.
  if (state == GameState::GameOver && nameEntry) return;
  if (state == GameState::GameOver) {
    // Straight back to the main page, without a turn.
    turnProgress = 1.0f;
    sourcePage = 0;
    menuOrientation = quatConjugate(pageOrientation(0));
    selectedItem = 0;
    state = GameState::Menu;
  } else if (state == GameState::Menu) {
    // The back key: from another page turn home; at home select its last item (Quit).
    paused = 0;
    sourcePage = targetPage;
    turnProgress = 0.0f;
    selectedItem = targetPage == 0 ? lastItemOfFirstPage : 0;
  } else if (isInGame(state)) {
    // In a game: open or close the pause menu, always on page 0 and without a turn.
    if (paused)
      audio_.resume();
    else
      audio_.pause();
    paused = paused ? 0 : 1;
    sourcePage = 0;
    turnProgress = 1.0f;
    menuOrientation = quatConjugate(pageOrientation(0));
    selectedItem = 0;
  } else {
    // Starting: no menu to act on.
    return;
  }
  targetPage = 0;
  inputCooldown = kInputPause;
}
