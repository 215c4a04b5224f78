#pragma once
// The update-site command: the offline-template warning, the check that the site was built by a
// build that ended, the notice when the catalogue changed since (with the build offered first),
// the upload options and the upload run, on the open catalogue.
#include "upload/UpdateFTP.h"

namespace orv::upload {

// The windows AggiornaSito shows; the Qt ones live in frmAvvisoCD, frmImpostaFTP and frmFTP,
// tests script them.
class UpdateWindows {
public:
    virtual ~UpdateWindows() = default;
    // frmAvvisoCD, modal: true for "Sì".
    virtual bool confirmOfflineTemplate() = 0;
    // frmAvviso, modal: the catalogue changed since its last build.
    enum class Changed { BuildAndUpload, UploadAsBuilt, Cancel };
    virtual Changed catalogueChanged() = 0;
    // frmElabora, modal: builds the catalogue and returns when the build is over.
    virtual void build() = 0;
    // frmImpostaFTP, modal: true for OK (the options are then in bvftp.ini).
    virtual bool chooseOptions() = 0;
    // frmFTP, modal: shows the run, starts it and returns when it is over.
    virtual void showUpload(UploadRun& run) = 0;
};

// The account of the open catalogue: the settings row's FTP fields (as the main window shows
// them) and the passwords of the keyring.
AccountFTP accountOfCatalogue();

void AggiornaSito(UpdateWindows& windows);

} // namespace orv::upload
