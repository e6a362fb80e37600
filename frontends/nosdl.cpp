// Built without SDL: there is no window front end.
#include "frontends.h"

bool sdlbuiltin()
{
    return false;
}

bool startsdl(const sdlsettings&, std::string* err)
{
    *err = "this kkl150 was built without the SDL window front end";
    return false;
}
