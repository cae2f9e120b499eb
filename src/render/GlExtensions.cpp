/*
 * Defines the shared multitexture function pointers, null until fetched, so nothing may call
 * through them before that.
 */
#include "render/GlExtensions.h"

namespace gl {
MultiTexCoord1fFn multiTexCoord1fARB = nullptr;
MultiTexCoord2fFn multiTexCoord2fARB = nullptr;
MultiTexCoord3fFn multiTexCoord3fARB = nullptr;
MultiTexCoord4fFn multiTexCoord4fARB = nullptr;
ActiveTextureFn activeTextureARB = nullptr;
ActiveTextureFn clientActiveTextureARB = nullptr;
}  // namespace gl
