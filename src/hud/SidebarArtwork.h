#pragma once
// The side panel's pictures: three stacked squares in play, three in the menus.
namespace sidebar_artwork {
inline constexpr const char* kGame[3] = {"data/sidebarGame1.jpg", "data/sidebarGame2.jpg", "data/sidebarGame3.jpg"};
inline constexpr const char* kMenu[3] = {"data/sidebar1.jpg", "data/sidebar2.jpg", "data/sidebar3.jpg"};
}  // namespace sidebar_artwork
