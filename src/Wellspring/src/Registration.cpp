/*
 * Enters the server's four COM classes in the registry and removes them again, passing the same
 * static table to the com helpers both ways so that the two operations agree.
 */
#include "Registration.h"

#include "Wellspring.h"
#include "com/Registration.h"

namespace wellspring {

namespace {

// The AppID has no other use than naming the server's module.
const com::ServerRegistration& Server()
{
    // Built on the first call and then reused. Two classes name the Apartment threading model; the
    // slideshow and title set classes give null.
    static const com::ServerRegistration server{
        "Wellspring",
        "{7F6BCE71-13A1-446C-A294-60A98C9575BB}",
        "WellspringLib",
        "{5A0260AB-A9DB-4CAE-9D63-3DA5E911351E}",
        "Wellspring",
        "Wellspring.DLL",
        {
            {CLSID_WellspringObj, "WellspringObj", "Apartment"},
            {CLSID_FileSrcObj, "FileSrcObj", "Apartment"},
            {CLSID_SlideShowSrcObj, "SlideShowSrcObj", nullptr},
            {CLSID_TitleSet, "TitleSet", nullptr},
        },
    };
    return server;
}

} // namespace

HRESULT RegisterServer(const std::string& modulePath)
{
    return com::RegisterServer(Server(), modulePath);
}

HRESULT UnregisterServer()
{
    return com::UnregisterServer(Server());
}

} // namespace wellspring
