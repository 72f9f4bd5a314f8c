// libveltrane_jit: the player finds this library next to its executable and
// looks its exported vn_ functions up by name. Code generation is done by
// sljit, linked in statically so the library carries no other dependency.
#include "sljitLir.h"
