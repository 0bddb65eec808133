// Creating COM objects without a system registry: "macoscom.xml" in the
// program folder maps class ids to the modules that serve them.
//
//   <Root>
//     <CLSID id="{...}" path="MpegConverter.dll"/>   first two attributes count,
//   </Root>                                           by position, not by name
//
// The registry file and every module it lists must lie inside the program
// folder; a listed path that leaves it is refused and logged.
#pragma once

#include <initializer_list>
#include <string>

#include "com/Unknwn.h"

// Arguments in CoCreateInstance order. E_ABORT when the class is not listed or
// its module or DllGetClassObject cannot be found; otherwise the results of
// DllGetClassObject and the factory pass through.
HRESULT XmlRegCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** ppv);

// The module path listed for `clsid` (at most 259 characters) into `path`
// (MAX_PATH units). False when the class or its path is not listed.
bool XmlRegFindServer(REFCLSID clsid, WCHAR* path);

// Replaces this module's registry path (ANSI code page text); always 0.
// A relative path is taken inside the program folder.
LONG XmlRegSetFileName(const char* path);

// Creates an object of the calling module through its own DllGetClassObject,
// which every module linking this must export.
HRESULT CreateLocalInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** ppv);

// One entry of a registry file: a class id constant of its module's header
// and the module path as callers write it ("X.dll" names X.so).
struct XmlRegClass {
    CLSID clsid;
    const char* module;
};

// The text of a registry file that lists `classes` in order, for program
// folders made at run time.
std::string XmlRegText(std::initializer_list<XmlRegClass> classes);
