#pragma once
// Entry points of GL_ARB_multitexture, fetched after each video mode. Null
// when the driver lacks them; World::multitextureAvailable says whether all six were found.
#include <SDL/SDL_opengl.h>

namespace gl {
using MultiTexCoord1fFn = void(APIENTRY*)(GLenum, GLfloat);
using MultiTexCoord2fFn = void(APIENTRY*)(GLenum, GLfloat, GLfloat);
using MultiTexCoord3fFn = void(APIENTRY*)(GLenum, GLfloat, GLfloat, GLfloat);
using MultiTexCoord4fFn = void(APIENTRY*)(GLenum, GLfloat, GLfloat, GLfloat, GLfloat);
using ActiveTextureFn = void(APIENTRY*)(GLenum);

extern MultiTexCoord1fFn multiTexCoord1fARB;
extern MultiTexCoord2fFn multiTexCoord2fARB;
extern MultiTexCoord3fFn multiTexCoord3fARB;
extern MultiTexCoord4fFn multiTexCoord4fARB;
extern ActiveTextureFn activeTextureARB;
extern ActiveTextureFn clientActiveTextureARB;
}  // namespace gl
