#pragma once
// The update-site command after its reminder: the offline-template warning, the check that the
// site was built, the upload options and the upload run, on the open catalogue.
#include "upload/UpdateFTP.h"

namespace orv::upload {

// The windows AggiornaSito shows; the Qt ones live in frmAvvisoCD, frmImpostaFTP and frmFTP,
// tests script them.
class UpdateWindows {
public:
    virtual ~UpdateWindows() = default;
    // frmAvvisoCD, modal: true for "Sì".
    virtual bool confirmOfflineTemplate() = 0;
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
