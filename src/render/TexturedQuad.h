#pragma once
// A picture on an upright rectangle: the one way the side panel, the menu's
// pages, the sails and the name-entry panel draw a textured quad.
struct TexturedQuad {
  float left = 0.0f, right = 0.0f;  // x of the left and right edges
  float bottom = 0.0f, top = 0.0f;  // y of the bottom and top edges
  float z = 0.0f;
  float sLeft = 0.0f, sRight = 0.0f;  // texture s at the left and right edges
  float tBottom = 0.0f, tTop = 0.0f;  // texture t at the bottom and top edges
};

// Two counter-clockwise triangles (facing +z when left < right and bottom <
// top) split along the bottom-left to top-right diagonal, with the picture
// bound now. Call outside glBegin/glEnd; the normal and material are the caller's.
void drawTexturedQuad(const TexturedQuad& quad);
