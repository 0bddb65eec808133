// The live update's entry point and its configuration: whether an automatic
// check is due, where the update address comes from (plain or scrambled in
// the settings, or "LiveUpdate.ini" beside the program), the record of a
// downloaded installer, and what an answer offers.
//
// Safe forms: the update address must be https (anything else is refused
// with a log line); its template is filled by our own substitution, never by
// a formatter; versions compare numerically part by part; a recorded
// installer counts only when its file still has the SHA-256 recorded with
// it; values written to the settings may not hold line breaks.
#pragma once

#include <functional>
#include <memory>

#include "LiveUpdate/LiveUpdateMgr.h"
#include "LxControls/SysConfigs.h"

namespace liveupdate {

inline constexpr int kAutomaticCheck = 0;
inline constexpr int kManualCheck = 1;

// Below 0, 0 or above 0 as version a is below, equal to or above b. Parts
// split at "." compare as numbers ("1.10" is above "1.9"); missing parts
// count as 0; a part that is not a number compares as text after the numbers.
int CompareVersions(const String& a, const String& b);

// The update address from its template: the first "%s" takes the product
// identifier, the second the version, each percent-encoded; "%%" stands for
// "%"; nothing else is interpreted.
String FillUpdateUrl(const String& urlTemplate, const String& productId, const String& version);

// The settings the live update reads and writes: the main settings record
// and "LiveUpdate.ini".
class TUpdateSettings {
public:
    // `main` is used as it is; `liveUpdateIni` is the path of "LiveUpdate.ini".
    TUpdateSettings(lx::TConfig& main, String liveUpdateIni);
    // The program's settings record and "LiveUpdate.ini" in the program
    // folder; the record is set up over "LiveUpdate.ini" when start-up has
    // not set it up yet.
    static TUpdateSettings ForProgram();

    // The update address template: [Http] UpdateUrl of the main file
    // (descrambled with [System] CodeKey2 when that gives an https address,
    // else as stored), without that key "LiveUpdate.ini" [System] UpdateUrl.
    // Empty when none is set or it is not https.
    String GetUpdateUrl() const;
    // The main file's value under section and key descrambled with
    // [System] CodeKey2; empty without a key.
    String ReadScrambledValue(const String& section, const String& key) const;

    // The recorded installer ("LiveUpdate.ini" first, else the main file):
    // true when version and file are set and the file exists with the
    // SHA-256 recorded beside it.
    bool GetDownloadedUpdate(String& version, String& setupFile) const;
    // Records a verified download in the main file; false (nothing written)
    // when a value holds a line break.
    bool RecordDownloadedUpdate(const String& version, const String& setupFile, const String& sha256) const;

    // An extra file of trusted certificates for a test update server:
    // "LiveUpdate.ini" [System] TrustFile, relative to that file's folder;
    // empty when not set.
    String TrustFile() const;

    String SkipVersion() const;
    bool SetSkipVersion(const String& version) const;

    // Mode 0's rule: never while [Option] AutoUpgrade (the settings
    // dialog's "check for upgrade") is false; else [System] UpdatePeriod
    // days above 0 and at least that many whole days (rounded) from
    // [System] LastUpdateTime to the date of `now`; or, when a period is set,
    // a recorded installer of a version above `runningVersion`.
    bool AutomaticCheckDue(lx::TDateTime now, const String& runningVersion) const;
    void RecordAutomaticCheck(lx::TDateTime now) const;

private:
    lx::TConfig& m_main;
    lx::TConfig m_liveUpdate;
};

// What the dialog shows for an answer.
enum class TUpdateOffer {
    Nothing,           // an automatic check with a skipped version or nothing to install: stay hidden
    LatestVersionText, // a manual check with nothing to install: "latest version"
    Installer,         // the installer and what's new
};
TUpdateOffer DecideOffer(const TUpdateResponse& response, int mode, const String& skipVersion);

// What the check needs of the live-update dialog.
class IUpdateDialog {
public:
    virtual ~IUpdateDialog() = default;
    virtual void StartCheck(int mode, const String& productId, const String& version) = 0;
};
// Makes the dialog: shown and painted for a manual check, its window made
// and hidden for an automatic one.
using TUpdateDialogFactory = std::function<std::unique_ptr<IUpdateDialog>(int mode)>;

class TUpdateChecker {
public:
    TUpdateChecker(TUpdateSettings settings, TUpdateDialogFactory makeDialog);

    // Mode 0 automatic, 1 manual; the running version as "a.b.c.d". An
    // automatic check that is not due does nothing; otherwise the settings'
    // trust file is added for the process's TLS sessions, the current dialog
    // is replaced by a new one that starts the check, and an automatic check
    // records its time. Always 1.
    int RunUpdateCheck(int mode, const String& productId, const String& version, lx::TDateTime now);
    // The same with the running program's version.
    int CheckForUpdate(int mode, const String& productId);

    IUpdateDialog* CurrentDialog() const { return m_dialog.get(); }
    void CloseDialog() { m_dialog.reset(); }

private:
    TUpdateSettings m_settings;
    TUpdateDialogFactory m_makeDialog;
    std::unique_ptr<IUpdateDialog> m_dialog;
};

// The running program's version text.
String ProgramVersionText();

} // namespace liveupdate
