// The login page's "Check...": the pre-flight check with what the pages
// have been given so far.
#include "app/ufMain.h"
#include "sage/SageReader.h"

namespace quillmere {

PreflightSettings TfrmMain::CheckSettings() const {
    PreflightSettings settings;
    settings.versionNo = VersionNo;
    settings.versionEntry = view_.versionText();
    settings.homeDir = HomeDir;
    settings.companyPath = CompanyPath;
    settings.user = view_.text("txtUserID");
    if (!settings.user.empty()) {
        settings.password = view_.text("txtPassword");
    }
    settings.serviceBase = ServiceBase;
    settings.caFile = HTTPRIO1.HTTPWebNode1.CAFile;
    // The wizard's login serves the check: the data source may allow a
    // user only one.
    if (LoggedIn && SageObj) {
        settings.loggedIn = SageObj.get();
    }
    return settings;
}

void TfrmMain::CheckEnded() {
    // A check stopped while the driver read for it ends the reader process,
    // and the wizard's login with it: the user logs in again.
    if (LoggedIn && SageObj && SageObj->Reader() && !SageObj->Reader()->Running()) {
        LoggedIn = false;
        view_.setVisible("lblStatus", false);
        Log("The check was stopped while the Sage ODBC driver read: log in again");
    }
}

}  // namespace quillmere
