// The menu's logic: the turning cube of pages, choosing an item with the
// pointer or the keys, what each item does when activated, and the escape
// key. Runs in GameState::Menu and, over a running game, while `paused`.
// Changes state only; the drawing reads it (World_menuDraw.cpp).
#include <SDL/SDL.h>

#include <algorithm>
#include <string>

#include "game/Controls.h"
#include "game/TimeUnits.h"
#include "menu/MenuDefinition.h"
#include "menu/MenuLayout.h"
#include "menu/World.h"
#include "platform/Browser.h"
#include "platform/ScoreServer.h"
#include "xml/Xml.h"

namespace {

// Every action is followed by this many time units (200 ms) without input.
constexpr float kInputPause = 10.0f;
// A page turn advances this much per time unit: 20 units, 0.4 s.
constexpr float kTurnRate = 0.05f;
// Item whose hover freezes the music item's marquee at its start.
constexpr int32_t kMarqueeHoldItem = 3;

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

  // 1. A pointer hidden by the game comes back in the menus.
  if (cursorShown == 0) {
    cursorShown = 1;
    cursorIdleSince = 0;
    SDL_ShowCursor(SDL_ENABLE);
  }

  // 2. Page turn: slerp between the two pages' front-facing orientations.
  if (targetPage != sourcePage) {
    menuTicks = 0;
    menuTickFraction = 0.0f;
    turnProgress += dt * kTurnRate;
    if (turnProgress >= 1.0f) {
      sourcePage = targetPage;
      turnProgress = 1.0f;
      menuOrientation = quatConjugate(pageOrientation(targetPage));
      playSample(kSampleChangeMenu);
    } else {
      menuOrientation = quatSlerp(quatConjugate(pageOrientation(sourcePage)),
                                  quatConjugate(pageOrientation(targetPage)), turnProgress);
    }
  }

  // 3. Menu clock: every whole time unit.
  menuTicks = addUnits(menuTicks, takeWholeUnits(menuTickFraction, dt));

  // 4. Input pause after an action.
  if (inputCooldown > 0.0f) return false;

  // 5. Which item is under the pointer. The formula maps the front face of the
  // cube as it lies in a 4:3 picture, of the window's height or, in full
  // screen, of the screen's; later hits override earlier ones.
  const MenuPage& page = menu.page(targetPage);
  const float pageWidth = static_cast<float>(page.width);
  const float h = static_cast<float>(controls.pictureHeight);
  const float nx = (static_cast<float>(controls.pointerX) - 0.24f * h) / (0.63f * h);
  const float ny = (static_cast<float>(controls.pointerY) - 0.14f * h) / (0.63f * h);
  int32_t hovered = -1;
  int32_t direction = 1;
  hoveredPart = 0;
  // A page without a width has no place the pointer could hit.
  if (pageWidth != 0.0f) {
    for (int32_t i = 0; i < static_cast<int32_t>(page.items.size()); ++i) {
      const MenuItem& item = page.items[static_cast<size_t>(i)];
      if (inside(item.rect, pageWidth, nx, ny)) hovered = i;
      if (item.hasArrowLeft && inside(item.arrowLeft, pageWidth, nx, ny)) {
        hovered = i;
        direction = -1;
        hoveredPart = 1;
      }
      if (item.hasArrowRight && inside(item.arrowRight, pageWidth, nx, ny)) {
        hovered = i;
        hoveredPart = 2;
      }
      if (item.hasCheckbox && inside(item.checkbox, pageWidth, nx, ny)) hovered = i;
    }
  }

  // 6. Hover: a moving pointer selects what it is over.
  const bool pointerMoved =
      controls.pointerX != controls.previousPointerX || controls.pointerY != controls.previousPointerY;
  bool pointerOnSelection = false;
  if (pointerMoved && hovered != -1) {
    selectedItem = hovered;
    marqueePosition = hovered == kMarqueeHoldItem ? kMarqueeHeld : -1;
    pointerOnSelection = true;
    playSampleIfFree(kSampleHighlightMenu);
  } else if (selectedItem == hovered) {
    pointerOnSelection = true;
  } else if (hovered == -1 && channels[kSampleHighlightMenu] != -1 && !samplePlaying(kSampleHighlightMenu)) {
    // The highlight sound may play again once it has ended off every item.
    haltSample(kSampleHighlightMenu);
  }

  // 7. Keys: confirm (unless left Alt makes it the full-screen switch), or step left or right.
  bool activateByKey = false;
  if ((controls.held[kActionConfirm] || controls.held[kActionConfirmAlt]) && !controls.held[kActionAltModifier]) {
    activateByKey = true;
  } else if (controls.held[kActionLeft] || controls.held[kActionTurnYPlus]) {
    activateByKey = true;
    direction = -1;
  } else if (controls.held[kActionRight] || controls.held[kActionTurnYMinus]) {
    activateByKey = true;
    direction = 1;
  }

  // 8. A key item waiting for its new key takes the next key pressed.
  const bool wasWaiting = waitingForKey != 0;
  if (wasWaiting) {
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
  } else if (activateByKey) {
    return activateMenuItem(direction);
  }

  // 9. A click on the selected item.
  if (pointerOnSelection && controls.leftReleased) return activateMenuItem(direction);

  // 10. Nothing moves while a key is awaited.
  if (wasWaiting) return false;

  // 11. Up and down move the selection, wrapping at both ends.
  const int32_t count = static_cast<int32_t>(page.items.size());
  if (controls.held[kActionDown] || controls.held[kActionTurnXMinus]) {
    selectedItem += 1;
    if (selectedItem >= count) selectedItem = 0;
  } else if (controls.held[kActionUp] || controls.held[kActionTurnXPlus]) {
    selectedItem -= 1;
    if (selectedItem < 0) selectedItem = count - 1;
  } else {
    return false;
  }
  playSampleIfFree(kSampleHighlightMenu);
  inputCooldown = kInputPause;
  return false;
}

bool World::activateMenuItem(int32_t direction) {
  const MenuItem& item = menuDefinition().item(targetPage, selectedItem);
  bool quit = false;
  waitingForKey = 0;
  playSample(kSampleClickMenu);

  switch (item.type) {
    case ItemType::MusicItem: {
      const int32_t tracks = musicTracks ? static_cast<int32_t>(musicTracks->size()) : 0;
      if (audioAvailable && tracks > 0) {
        musicTrackChanged = 1;
        // Step from the track the item shows, not from "none".
        int32_t shown = musicTrackShown != -1 ? musicTrackShown : gameMusicTrack;
        if (shown < 0 || shown >= tracks) shown = 0;
        musicTrackShown = stepValue(shown, direction, tracks);
      }
      break;
    }
    case ItemType::KeyItem:
      waitingForKey = 1;
      Controls::instance().keyPressed = 0;
      break;
    case ItemType::Checkbox:
    case ItemType::Slider:
    case ItemType::Roller: {
      const int32_t n = item.valueCountForStepping();
      if (item.statInRange() && n > 0) {
        int32_t& v = options[static_cast<size_t>(item.stat)];
        if (item.stat == resolutionOption)
          v = stepWindowSize(item, direction, n);
        else if (item.type == ItemType::Slider)
          v = stepWithinEnds(v, direction, n);
        else
          v = stepValue(v, direction, n);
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
        pauseOrResumeAudio();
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
      if (paused) haltPausedChannels();
      paused = 0;
      sourcePage = 0;
      targetPage = 0;
      selectedItem = 0;
      turnProgress = 0.0f;
      state = GameState::Menu;
      break;
    case MenuAction::Tutorial:
      leavePauseForNewGame();
      if (startGame(0)) {
        state = GameState::Tutorial;
        tutorialTimer = 0.0f;
        tutorialStepDone = 0;
        tutorialStep = 0;
      }
      break;
    case MenuAction::WebScores: {
      if (fullscreen) {
        fullscreen = 0;
        options[fullscreenOption] = 0;
      }
      const std::string url = "http://" + platform::scoreServerAddress() +
                              "/scores.php?difficulty=" + std::to_string(options[scoreDifficulty]);
      // Nothing to report when no browser can be started; the player still gets the window back.
      platform::openInBrowser(url);
      SDL_WM_IconifyWindow();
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
  int32_t v = options[resolutionOption];
  for (int32_t tried = 0; tried < n; ++tried) {
    v = stepValue(v, direction, n);
    if (v >= static_cast<int32_t>(item.sizes.size())) return v;  // no size to judge; the window stays anyway
    const MenuSize& size = item.sizes[static_cast<size_t>(v)];
    if (fitsDesktop(size.width, size.height)) return v;
  }
  return options[resolutionOption];
}

void World::leavePauseForNewGame() {
  // A game started from the pause menu must not open under it, with its sound still paused.
  if (!paused) return;
  pauseOrResumeAudio();
  paused = 0;
}

void World::applyMenuOption(const MenuItem& item) {
  const int32_t v = options[static_cast<size_t>(item.stat)];
  switch (item.stat) {
    case resolutionOption:
      // A value list without that size leaves the window as it is rather than at 0 x 0.
      if (v >= 0 && v < static_cast<int32_t>(item.sizes.size())) {
        width = item.sizes[static_cast<size_t>(v)].width;
        height = item.sizes[static_cast<size_t>(v)].height;
      }
      break;
    case volumeOption:
      setVolume(item.delta * v);
      break;
    case muteSfx:
      setSfxOn(v == 0);
      break;
    case muteMusic:
      setMusicOn(v == 0);
      break;
    case fullscreenOption:
      fullscreen = v;
      break;
    case antialiasOption:
      if (!multisampleAvailable && v == 1) {
        options[antialiasOption] = 0;
      } else {
        antialias = v;
      }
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
    default:  // scoreDifficulty and backgroundOption are read where they are used
      break;
  }
}

float mouseSensitivity(const MenuItem& slider, int32_t value) {
  // At 0 every drag would turn nothing: the lowest value is the smallest step.
  return static_cast<float>(slider.delta * (value > 0 ? value : 1)) * 0.01f;
}

void World::menuKey() {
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
    pauseOrResumeAudio();
    paused = paused ? 0 : 1;
    sourcePage = 0;
    turnProgress = 1.0f;
    menuOrientation = quatConjugate(pageOrientation(0));
    selectedItem = 0;
  } else {
    // Starting, or inactive while the window is away: no menu to act on.
    return;
  }
  targetPage = 0;
  inputCooldown = kInputPause;
}
