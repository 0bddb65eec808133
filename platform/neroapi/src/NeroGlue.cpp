/*
 * Keeps one loaded library and a table of its entry points, and forwards the public Nero calls
 * through that table. NeroAPIGlueConnect fills the table and NeroAPIGlueDone empties it, so a slot
 * is non-null just while the library behind it is loaded. The forwarders test their slot first and
 * answer a fixed failure value when it is null, which lets callers run unchanged on a system
 * without Nero.
 */
#include "neroapi/NeroAPI.h"

#include <mutex>

#include "com/Module.h"

namespace {

// The slot types come from the public declarations by decltype, so changing a signature in the
// header changes the slot with it. Null means not bound, and a default-constructed Table is the
// unloaded state.
struct Table {
    decltype(&NeroGetAPIVersionEx) getVersion = nullptr;
    decltype(&NeroInit) init = nullptr;
    decltype(&NeroGetAvailableDrivesEx) getDrives = nullptr;
    decltype(&NeroOpenDevice) openDevice = nullptr;
    decltype(&NeroCloseDevice) closeDevice = nullptr;
    decltype(&NeroGetCurrentMediumType) mediumType = nullptr;
    decltype(&NeroGetCDInfo) cdInfo = nullptr;
    decltype(&NeroEjectLoadCD) ejectLoad = nullptr;
    decltype(&NeroGetCDRWErasingTime) erasingTime = nullptr;
    decltype(&NeroEraseDisc) eraseDisc = nullptr;
    decltype(&NeroEraseCDRW) eraseCdrw = nullptr;
    decltype(&NeroBurn) burn = nullptr;
    decltype(&NeroSetOption) setOption = nullptr;
    decltype(&NeroGetLocalizedWaitCDTexts) waitTexts = nullptr;
    decltype(&NeroFreeMem) freeMem = nullptr;
    decltype(&NeroClearErrors) clearErrors = nullptr;
    decltype(&NeroDone) done = nullptr;
};

com::Module g_library;
Table g_table;

// Casts the looked-up symbol to the slot's own function type. The cast checks nothing, so `name`
// must belong to the same function as `slot`.
template <typename F>
bool Bind(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(g_library.Symbol(name));
    return slot != nullptr;
}

} // namespace

extern "C" {

bool NeroAPIGlueConnect(const char* path)
{
    // Drops an earlier library first, so connecting twice never mixes pointers from two libraries.
    NeroAPIGlueDone();
    if (!path || !g_library.Load(path)) return false;
    Table& t = g_table;
    // The chain stops at the first name that is missing, which leaves the later slots null and the
    // earlier ones set.
    bool all = Bind(t.getVersion, "NeroGetAPIVersionEx") && Bind(t.init, "NeroInit") &&
               Bind(t.getDrives, "NeroGetAvailableDrivesEx") && Bind(t.openDevice, "NeroOpenDevice") &&
               Bind(t.closeDevice, "NeroCloseDevice") && Bind(t.mediumType, "NeroGetCurrentMediumType") &&
               Bind(t.cdInfo, "NeroGetCDInfo") && Bind(t.ejectLoad, "NeroEjectLoadCD") &&
               Bind(t.erasingTime, "NeroGetCDRWErasingTime") && Bind(t.eraseDisc, "NeroEraseDisc") &&
               Bind(t.eraseCdrw, "NeroEraseCDRW") && Bind(t.burn, "NeroBurn") && Bind(t.setOption, "NeroSetOption") &&
               Bind(t.waitTexts, "NeroGetLocalizedWaitCDTexts") && Bind(t.freeMem, "NeroFreeMem") &&
               Bind(t.clearErrors, "NeroClearErrors") && Bind(t.done, "NeroDone");
    // A partly bound table must not survive, or some calls would work while others failed.
    // Clearing it makes binding all or nothing.
    if (!all) NeroAPIGlueDone();
    return all;
}

void NeroAPIGlueDone()
{
    // The table is cleared before the unload, so no slot is left pointing into code that is gone.
    g_table = Table{};
    g_library.Unload();
}

BOOL NeroGetAPIVersionEx(WORD* major, WORD* minor, WORD* release, WORD* build, void* reserved)
{
    // When nothing is bound the output numbers are left untouched, so callers must test the result
    // before using them.
    return g_table.getVersion ? g_table.getVersion(major, minor, release, build, reserved) : FALSE;
}

int NeroInit(const NERO_SETTINGS* settings, const char* reserved)
{
    return g_table.init ? g_table.init(settings, reserved) : -1;
}

NERO_SCSI_DEVICE_INFOS* NeroGetAvailableDrivesEx(DWORD mediaMask, void* reserved)
{
    return g_table.getDrives ? g_table.getDrives(mediaMask, reserved) : nullptr;
}

NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO* device)
{
    return g_table.openDevice ? g_table.openDevice(device) : nullptr;
}

void NeroCloseDevice(NERO_DEVICEHANDLE device)
{
    if (g_table.closeDevice) g_table.closeDevice(device);
}

DWORD NeroGetCurrentMediumType(NERO_DEVICEHANDLE device)
{
    return g_table.mediumType ? g_table.mediumType(device) : 0;
}

NERO_CD_INFO* NeroGetCDInfo(NERO_DEVICEHANDLE device, DWORD flags)
{
    return g_table.cdInfo ? g_table.cdInfo(device, flags) : nullptr;
}

int NeroEjectLoadCD(NERO_DEVICEHANDLE device, BOOL eject)
{
    return g_table.ejectLoad ? g_table.ejectLoad(device, eject) : -1;
}

int NeroGetCDRWErasingTime(NERO_DEVICEHANDLE device, int mode)
{
    // The fallback is -1 because 0 or more could be read as a real time.
    return g_table.erasingTime ? g_table.erasingTime(device, mode) : -1;
}

int NeroEraseDisc(NERO_DEVICEHANDLE device, int mode, DWORD flags, DWORD speed)
{
    return g_table.eraseDisc ? g_table.eraseDisc(device, mode, flags, speed) : -1;
}

int NeroEraseCDRW(NERO_DEVICEHANDLE device, int mode)
{
    return g_table.eraseCdrw ? g_table.eraseCdrw(device, mode) : -1;
}

int NeroBurn(NERO_DEVICEHANDLE device, int type, void* writeRecord, DWORD flags, DWORD speed, NERO_PROGRESS* progress)
{
    return g_table.burn ? g_table.burn(device, type, writeRecord, flags, speed, progress) : -1;
}

int NeroSetOption(int option, void* value)
{
    return g_table.setOption ? g_table.setOption(option, value) : -1;
}

char* NeroGetLocalizedWaitCDTexts()
{
    return g_table.waitTexts ? g_table.waitTexts() : nullptr;
}

void NeroFreeMem(void* memory)
{
    // Does nothing once the library is unloaded, so memory it handed out must be released before
    // NeroAPIGlueDone.
    if (g_table.freeMem) g_table.freeMem(memory);
}

void NeroClearErrors()
{
    if (g_table.clearErrors) g_table.clearErrors();
}

int NeroDone()
{
    // Forwards to the library without unloading it or clearing the table; it has to come before
    // NeroAPIGlueDone to have an effect.
    return g_table.done ? g_table.done() : -1;
}

} // extern "C"
