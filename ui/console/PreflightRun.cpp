/*
 * Builds the pre-flight check's settings from the command-line options and runs the check without
 * a window, printing each check's line as it completes. The settings route the view's stop flag
 * into the check's pump and the slow-driver wait into the view's waiting line. An EAbort from the
 * pump becomes ExitInterrupted, and the finished lines become 0 or 1.
 */
#include "ui/console/PreflightRun.h"

#include "app/PreflightCheck.h"
#include "app/VersionEntries.h"
#include "app/ufMain.h"
#include "platform/Exceptions.h"
#include "sage/SageReader.h"
#include "ui/console/UnattendedRun.h"

namespace quillmere {

PreflightSettings PreflightSettingsFor(const ExportOptions& options, const std::string& password,
                                       HeadlessView& view) {
    PreflightSettings settings;
    settings.versionNo = VersionNumberOfEntry(options.versionIndex);
    // The version index must be within VersionEntries: at() throws otherwise.
    settings.versionEntry =
        std::string(VersionEntries.at(static_cast<std::size_t>(options.versionIndex)));
    settings.homeDir = options.home.value_or("");
    settings.companyName = options.company;
    settings.user = options.user;
    // With no user, the password stays unset even if one was given.
    if (!options.user.empty()) {
        settings.password = password;
    }
    settings.serviceBase = options.serviceUrl.empty() ? DefaultServiceBase : options.serviceUrl;
    settings.caFile = options.caFile;
    // An interrupt ends the check within a pump: a driver call it waits
    // for ends with the reader process.
    settings.pump = [&view] {
        if (view.stopPending()) {
            throw EAbort();
        }
    };
    settings.waiting = [&view](const std::string& doing, int seconds) {
        // A wait of zero seconds or less passes an empty text, which ends the waiting line.
        view.setWaitingText(seconds > 0 ? WaitingText(doing, seconds) : std::string());
    };
    return settings;
}

int RunPreflight(const ExportOptions& options, const std::string& password, System& system,
                 HeadlessView& view, std::ostream& out) {
    const PreflightSettings settings = PreflightSettingsFor(options, password, view);
    std::vector<CheckLine> lines;
    try {
        lines = RunPreflight(settings, system, [&out](const CheckLine& line) {
            out << CheckLineText(line) << std::endl;
        });
    } catch (const EAbort&) {
        out << "The check was stopped." << std::endl;
        return ExitInterrupted;
    }
    const bool hold = AllChecksHold(lines);
    out << (hold ? "Every check holds." : "Some checks FAILED: see what to do above.") << std::endl;
    return hold ? 0 : 1;
}

}  // namespace quillmere
